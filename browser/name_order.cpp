#include "browser/name_order.h"

namespace {
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Compares the digit runs starting at a[i] and b[j] by value and moves past them. Leading zeros
// are skipped, so a longer remainder is a larger number whatever its length.
int CompareNumbers(QStringView a, qsizetype& i, QStringView b, qsizetype& j)
{
    while (i < a.size() && a[i] == u'0' && i + 1 < a.size() && IsDigit(a[i + 1]))
        ++i;
    while (j < b.size() && b[j] == u'0' && j + 1 < b.size() && IsDigit(b[j + 1]))
        ++j;
    qsizetype endA = i, endB = j;
    while (endA < a.size() && IsDigit(a[endA]))
        ++endA;
    while (endB < b.size() && IsDigit(b[endB]))
        ++endB;
    int order = 0;
    if (endA - i != endB - j)
        order = endA - i < endB - j ? -1 : 1;
    else
        order = a.sliced(i, endA - i).compare(b.sliced(j, endB - j));
    i = endA;
    j = endB;
    return order;
}
} // namespace

int CompareNames(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        int order = 0;
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            order = CompareNumbers(a, i, b, j);
        } else {
            // A digit against another character compares as a character: every number sorts
            // where the digits do, which keeps the order consistent.
            const char16_t x = a[i++].toCaseFolded().unicode();
            const char16_t y = b[j++].toCaseFolded().unicode();
            order = x < y ? -1 : x > y ? 1 : 0;
        }
        if (order != 0) return order;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    // The texts read alike: their plain order decides, first ignoring case, then not.
    if (const int order = a.compare(b, Qt::CaseInsensitive)) return order;
    return a.compare(b);
}
