/*
 * Keeps one process-wide map from identifier to text, seeded with the framework strings on first
 * use; RegisterStrings writes to it and LoadResString reads it, both through Table().
 */
#include "controls/string_table.h"

#include "controls/command_ids.h"

#include <QHash>

namespace {
// The texts every window relies on, present before any subsystem registers its own.
constexpr StringResource kFrameworkStrings[] = {
    {res::kAppTitle, "Vistrel"},
    {res::kIdleMessage, "Ready"},
};

QHash<u32, QString>& Table()
{
    // The lambda runs once, on the first call from either function, so the framework entries are
    // in place before any registration can replace them.
    static QHash<u32, QString> table = [] {
        QHash<u32, QString> t;
        for (const StringResource& entry : kFrameworkStrings)
            t.insert(entry.id, QString::fromUtf8(entry.text));
        return t;
    }();
    return table;
}
} // namespace

void RegisterStrings(std::span<const StringResource> table)
{
    for (const StringResource& entry : table)
        Table().insert(entry.id, QString::fromUtf8(entry.text));
}

QString LoadResString(u32 id)
{
    return Table().value(id);
}
