#pragma once
// The paths of a drop, in the order they were added, and the flat buffer a file operation
// takes: every path followed by a separator, then one final zero.

#include "framework/types.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class PathList
{
public:
    // Appends a path. False, and nothing added, when the buffer could no longer hold it.
    bool Add(const QString& path);

    const QStringList& Strings() const { return m_strings; }
    qsizetype Count() const { return m_strings.size(); }
    // The sum of (length + 1) over every string added: the buffer's length before its final
    // zero.
    u64 Total() const { return m_total; }

    // The strings in order, each followed by separator, then one zero: Total() + 1 characters.
    // With separator 0 this is the zero-separated list ending in two zeros. The buffer is kept
    // and returned again for the same separator; the view lasts until the next Add or a call
    // with another separator. Empty when the buffer cannot be allocated.
    QStringView Buffer(QChar separator);

private:
    QStringList m_strings;
    u64 m_total = 0;
    QString m_buffer;
    bool m_hasBuffer = false;
    QChar m_separator;
};
