/*
 * Holds registered icons in one function-local static hash, created on first use.
 */
#include "controls/icon_table.h"

#include <QHash>

namespace {
QHash<u32, QIcon>& Table()
{
    static QHash<u32, QIcon> table;
    return table;
}
} // namespace

void RegisterIcon(u32 id, const QIcon& icon)
{
    Table().insert(id, icon);
}

QIcon LoadResIcon(u32 id)
{
    return Table().value(id);
}
