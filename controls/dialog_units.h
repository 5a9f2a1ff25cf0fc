#pragma once
// Dialog templates keep their rectangles in dialog units of the dialog's font: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an eighth of its
// height.

#include <QFont>
#include <QRect>

// The system's default dialog font (the UI font at its usual size).
QFont DialogFont();

class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font = DialogFont());

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    // A rectangle given as left, top, width and height in dialog units.
    QRect ToPixels(int x, int y, int width, int height) const;

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};
