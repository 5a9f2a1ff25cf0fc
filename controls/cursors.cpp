/*
 * Builds the program's cursors at run time by painting antialiased shapes onto a 32-by-32
 * transparent pixmap; each call to GetAppCursor paints a fresh one. The move cursor is one closed
 * path of four arrows, stroked and filled in either colour order; the magnifier is drawn in two
 * passes, a white underlay and then black strokes. Wait and application-starting map to Qt's
 * built-in shapes.
 */
#include "controls/cursors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSide = 32;

QPainterPath MoveArrows()
{
    // Four arrow heads on a cross, centred on (15.5, 15.5).
    QPainterPath path;
    // The half-pixel centre puts the cross midway between pixels 15 and 16, and each 3-pixel shaft
    // spans c - 1.5 to c + 1.5.
    const qreal c = 15.5;
    // Traced clockwise from the top tip: each arm has a tip, two head corners 5 either side of its
    // axis and 6 in from the tip, then the shaft edges.
    path.moveTo(c, 2);
    path.lineTo(c + 5, 8);
    path.lineTo(c + 1.5, 8);
    path.lineTo(c + 1.5, c - 1.5);
    path.lineTo(23, c - 1.5);
    path.lineTo(23, c - 5);
    path.lineTo(29, c);
    path.lineTo(23, c + 5);
    path.lineTo(23, c + 1.5);
    path.lineTo(c + 1.5, c + 1.5);
    path.lineTo(c + 1.5, 23);
    path.lineTo(c + 5, 23);
    path.lineTo(c, 29);
    path.lineTo(c - 5, 23);
    path.lineTo(c - 1.5, 23);
    path.lineTo(c - 1.5, c + 1.5);
    path.lineTo(8, c + 1.5);
    path.lineTo(8, c + 5);
    path.lineTo(2, c);
    path.lineTo(8, c - 5);
    path.lineTo(8, c - 1.5);
    path.lineTo(c - 1.5, c - 1.5);
    path.lineTo(c - 1.5, 8);
    path.lineTo(c - 5, 8);
    path.closeSubpath();
    return path;
}

QPixmap NewCanvas()
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QCursor MoveCursor(QColor fill, QColor outline)
{
    QPixmap pixmap = NewCanvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline, 1.2));
    painter.setBrush(fill);
    painter.drawPath(MoveArrows());
    painter.end();
    // The hot spot (15, 15) is the pixel nearest the path's centre.
    return QCursor(pixmap, 15, 15);
}

QCursor MagnifierCursor()
{
    QPixmap pixmap = NewCanvas();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lens centred on the hot spot, handle towards the bottom right, a plus in the lens. A white
    // edge around the black strokes keeps the cursor visible on dark pictures.
    const QPointF centre(10, 10);
    const QLineF handle(QPointF(16, 16), QPointF(26, 26));
    const QLineF across(QPointF(6.5, 10), QPointF(13.5, 10));
    const QLineF down(QPointF(10, 6.5), QPointF(10, 13.5));
    // Each white stroke is 2 wider than the black one drawn over it (handle 6 against 4, ring 4.5
    // against 2.5), leaving a 1-pixel rim on each side.
    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handle);
    painter.setPen(QPen(Qt::white, 4.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 7, 7);
    painter.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(handle);
    painter.setPen(QPen(Qt::black, 2.5));
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawEllipse(centre, 7, 7);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(across);
    painter.drawLine(down);
    painter.end();
    return QCursor(pixmap, 10, 10);
}
} // namespace

QCursor GetAppCursor(AppCursor which)
{
    switch (which) {
    case AppCursor::Move:
        return MoveCursor(Qt::black, Qt::white);
    case AppCursor::MoveAlt:
        return MoveCursor(Qt::white, Qt::black);
    case AppCursor::Magnifier:
        return MagnifierCursor();
    case AppCursor::Wait:
        return QCursor(Qt::WaitCursor);
    case AppCursor::AppStarting:
        return QCursor(Qt::BusyCursor);
    }
    // Reached only for a value outside the enum.
    return QCursor(Qt::ArrowCursor);
}
