/*
 * Checks CompareNames as a natural sort order. One hand-ordered list must compare consistently for
 * every pair, in both directions. Sorting a scrambled copy with the comparison must then give the
 * same list back. The list mixes letter case, leading zeros, digit runs too long for 64 bits,
 * dots, spaces and underscores.
 */
#include "browser/name_order.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <algorithm>

TEST(NameOrder, LettersIgnoreCaseAndDigitsCountByValue)
{
    // Each name sorts before the next (the first is empty); names that read alike ("01" and "1",
    // "A1" and "a1") keep a fixed order by their characters.
    const QStringList ordered = QStringLiteral("|0|01|1|2|10|99999999999999999999|"
                                               "100000000000000000000|a|a01|A1|a1|a1b|a2|a10|"
                                               "a10.01|a10.1|a10.2|ab|B|b|note_1.txt|note_02.txt|"
                                               "note_2.txt|Note_3.txt|note_10.txt|note_100.txt|"
                                               "x 9|x9|x_9|xa")
                                    .split(u'|');
    // Every pair is checked both ways and each name against itself, so a comparison that is not
    // antisymmetric, or not zero for equal names, fails here and not only inside the sort.
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        EXPECT_EQ(CompareNames(ordered[i], ordered[i]), 0) << ordered[i].toStdString();
        for (qsizetype j = i + 1; j < ordered.size(); ++j) {
            EXPECT_LT(CompareNames(ordered[i], ordered[j]), 0)
                << ordered[i].toStdString() << " < " << ordered[j].toStdString();
            EXPECT_GT(CompareNames(ordered[j], ordered[i]), 0)
                << ordered[j].toStdString() << " > " << ordered[i].toStdString();
        }
    }
    QStringList shuffled = ordered;
    std::reverse(shuffled.begin(), shuffled.end());
    // Reversing and then rotating by 7 gives a fixed scrambled start, so a failing sort fails the
    // same way on every run.
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(),
              [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
    EXPECT_EQ(shuffled, ordered);
}
