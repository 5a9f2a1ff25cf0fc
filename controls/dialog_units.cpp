/*
 * Converts dialog units to pixels for one font, from two bases measured once in the constructor.
 */
#include "controls/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>

QFont DialogFont()
{
    return QApplication::font();
}

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width over the 52 Latin letters, rounded, as dialog managers measure it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance over 52 letters divided by 26 is twice the average; adding 1 and halving rounds
    // it, e.g. 364 / 26 = 14, (14 + 1) / 2 = 7.
    m_baseX = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::ToPixelsX(int units) const
{
    // Rounds to nearest: with base 7, 10 units give (70 + 2) / 4 = 18.
    return (units * m_baseX + 2) / 4;
}

int DialogUnits::ToPixelsY(int units) const
{
    return (units * m_baseY + 4) / 8;
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    return QRect(left, top, ToPixelsX(x + width) - left, ToPixelsY(y + height) - top);
}
