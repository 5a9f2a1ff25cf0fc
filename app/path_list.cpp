#include "app/path_list.h"

#include <limits>
#include <new>

namespace {
// The most characters one buffer may hold, its final zero included.
constexpr u64 kMaxBufferChars = u64(std::numeric_limits<qsizetype>::max() / 4);
} // namespace

bool PathList::Add(const QString& path)
{
    const u64 added = u64(path.size()) + 1;
    if (added > kMaxBufferChars - 1 - m_total) return false;
    m_strings.append(path);
    m_total += added;
    // A buffer built before this string would leave it out.
    m_buffer.clear();
    m_hasBuffer = false;
    return true;
}

QStringView PathList::Buffer(QChar separator)
{
    if (m_hasBuffer && m_separator == separator) return m_buffer;
    m_buffer.clear();
    m_hasBuffer = false;
    try {
        QString buffer;
        buffer.reserve(qsizetype(m_total + 1));
        for (const QString& text : m_strings) {
            buffer.append(text);
            buffer.append(separator);
        }
        buffer.append(QChar(0));
        m_buffer = std::move(buffer);
    } catch (const std::bad_alloc&) {
        return {};
    }
    m_hasBuffer = true;
    m_separator = separator;
    return m_buffer;
}
