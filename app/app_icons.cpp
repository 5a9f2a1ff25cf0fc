#include "app/app_icons.h"

#include "controls/command_ids.h"
#include "controls/icon_table.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {
// Every picture is drawn in logical pixels; one-pixel lines sit on half-pixel positions, so
// that they cover whole device pixels at scale 1 and at scale 2.
const QSize kButtonSize(16, 15);
const QSize kBorderSize(16, 16);

// A few colours of the house palette.
const QColor kInk(0x20, 0x24, 0x2c);
const QColor kBlue(0x2a, 0x6f, 0xc9);
const QColor kGreen(0x2e, 0x9a, 0x4c);
const QColor kPaper(0xfb, 0xfb, 0xf6);
const QColor kFolder(0xe8, 0xb8, 0x3a);
const QColor kRed(0xc8, 0x3a, 0x32);
const QColor kGrey(0x8a, 0x90, 0x98);

QPixmap Render(QSize size, qreal scale, const std::function<void(QPainter&)>& draw)
{
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

QIcon MakeIcon(QSize size, const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (qreal scale : {1.0, 2.0})
        icon.addPixmap(Render(size, scale, draw));
    return icon;
}

QPen Line(const QColor& colour, qreal width = 1.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

// A filled triangle (arrow head) with its tip at tip, pointing along the angle (radians, y
// down).
void ArrowHead(QPainter& p, QPointF tip, qreal angle, qreal length, const QColor& colour)
{
    const qreal spread = 0.55;
    QPainterPath path;
    path.moveTo(tip);
    path.lineTo(tip - length * QPointF(std::cos(angle - spread), std::sin(angle - spread)));
    path.lineTo(tip - length * QPointF(std::cos(angle + spread), std::sin(angle + spread)));
    path.closeSubpath();
    p.fillPath(path, colour);
}

// A sheet of paper with a folded corner.
void Sheet(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3, r.top());
    path.lineTo(r.right(), r.top() + 3);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Line(kInk));
    p.setBrush(kPaper);
    p.drawPath(path);
    p.setPen(Line(kGrey));
    for (qreal y = r.top() + 3.5; y < r.bottom() - 1; y += 2)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// A small landscape: sky, a sun, a green hill.
void Landscape(QPainter& p, QRectF r)
{
    p.fillRect(r, QColor(0x8e, 0xc8, 0xf0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf4, 0xc4, 0x30));
    const qreal sun = r.width() * 0.22;
    p.drawEllipse(QRectF(r.right() - sun * 1.6, r.top() + sun * 0.5, sun, sun));
    QPainterPath hill;
    hill.moveTo(r.left(), r.bottom());
    hill.lineTo(r.left(), r.top() + r.height() * 0.7);
    hill.quadTo(r.left() + r.width() * 0.35, r.top() + r.height() * 0.3, r.left() + r.width() * 0.7,
                r.top() + r.height() * 0.65);
    hill.lineTo(r.right(), r.top() + r.height() * 0.55);
    hill.lineTo(r.right(), r.bottom());
    hill.closeSubpath();
    p.fillPath(hill, kGreen);
}

void DrawRefresh(QPainter& p)
{
    const QRectF circle(3.5, 3, 9, 9);
    p.setPen(Line(kGreen, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(circle, 60 * 16, 280 * 16);
    // The arc ends at 60 degrees (upper right); the head points on, counter-clockwise.
    const qreal end = 60 * std::numbers::pi / 180;
    const QPointF tip(8 + 4.5 * std::cos(end) - 1.2, 7.5 - 4.5 * std::sin(end) - 1.6);
    ArrowHead(p, tip + QPointF(-1.5, -0.5), std::numbers::pi * 1.05, 4.5, kGreen);
}

void DrawFolder(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top());
    path.lineTo(r.left() + 4, r.top());
    path.lineTo(r.left() + 5, r.top() + 1.5);
    path.lineTo(r.right(), r.top() + 1.5);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.setPen(Line(kInk));
    p.setBrush(kFolder);
    p.drawPath(path);
    p.drawLine(QPointF(r.left(), r.top() + 3.5), QPointF(r.right(), r.top() + 3.5));
}

void DrawChangeDirectory(QPainter& p)
{
    DrawFolder(p, QRectF(0.5, 4.5, 11, 9));
    p.setPen(Line(kBlue, 1.4));
    p.drawLine(QPointF(8, 3.5), QPointF(13, 3.5));
    ArrowHead(p, QPointF(15.5, 3.5), 0, 4, kBlue);
}

void DrawConvert(QPainter& p)
{
    Landscape(p, QRectF(0.5, 1.5, 6, 6));
    p.setPen(Line(kInk));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 1.5, 6, 6));
    // The texture: a block grid.
    // Blocks of two pixels inside a one-pixel outline, with one-pixel seams.
    p.fillRect(QRectF(9, 8, 7, 7), kInk);
    const QColor blocks[4] = {QColor(0x8e, 0xc8, 0xf0), QColor(0xd8, 0xe4, 0xf4),
                              QColor(0xd8, 0xe4, 0xf4), kGreen};
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRectF(10 + 3 * (i % 2), 9 + 3 * (i / 2), 2, 2), blocks[i]);
    p.setPen(Line(kRed, 1.4));
    p.drawLine(QPointF(3.5, 9.5), QPointF(3.5, 12));
    p.drawLine(QPointF(3.5, 12), QPointF(5, 12));
    ArrowHead(p, QPointF(8, 12), 0, 3.5, kRed);
}

void DrawCut(QPainter& p)
{
    p.setPen(Line(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 1), QPointF(10, 10));
    p.drawLine(QPointF(11, 1), QPointF(6, 10));
    p.setPen(Line(kRed, 1.4));
    p.drawEllipse(QRectF(2, 9.5, 4, 4));
    p.drawEllipse(QRectF(10, 9.5, 4, 4));
}

void DrawCopy(QPainter& p)
{
    Sheet(p, QRectF(1.5, 0.5, 8, 10));
    Sheet(p, QRectF(6.5, 4.5, 8, 10));
}

void DrawPaste(QPainter& p)
{
    p.setPen(Line(kInk));
    p.setBrush(QColor(0xb0, 0x80, 0x48));
    p.drawRoundedRect(QRectF(1.5, 1.5, 10, 12), 1, 1);
    p.setBrush(kGrey);
    p.drawRect(QRectF(4.5, 0.5, 4, 2));
    Sheet(p, QRectF(7.5, 5.5, 7, 9));
}

void DrawPrint(QPainter& p)
{
    Sheet(p, QRectF(4.5, 0.5, 7, 6));
    p.setPen(Line(kInk));
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(0.5, 6.5, 15, 6), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 10.5, 9, 4));
    p.fillRect(QRectF(12, 8, 2, 1), kGreen);
}

void DrawAbout(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(1, 0.5, 14, 14));
    p.fillRect(QRectF(7, 3, 2, 2), Qt::white);
    p.fillRect(QRectF(7, 6, 2, 6), Qt::white);
}

// The picture frame the fit buttons share, with four diagonal arrows pointing out or in.
void DrawFit(QPainter& p, bool outward)
{
    p.setPen(Line(kGrey));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 15, 14));
    const QPointF centre(8, 7.5);
    const QPointF corners[4] = {{2.5, 2.5}, {13.5, 2.5}, {13.5, 12.5}, {2.5, 12.5}};
    for (const QPointF& corner : corners) {
        const QPointF from = outward ? centre + (corner - centre) * 0.25 : corner;
        const QPointF to = outward ? corner : centre + (corner - centre) * 0.3;
        const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        p.setPen(Line(kBlue, 1.3));
        p.drawLine(from, to - 1.5 * QPointF(std::cos(angle), std::sin(angle)));
        ArrowHead(p, to, angle, 3.5, kBlue);
    }
}

void DrawMagnifier(QPainter& p, bool plus)
{
    p.setPen(Line(kInk, 2));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14));
    p.setPen(Line(kInk, 1.2));
    p.setBrush(QColor(0xe4, 0xf0, 0xfc));
    p.drawEllipse(QRectF(1, 0.5, 10, 10));
    p.fillRect(QRectF(3.5, 5, 5, 1), kInk);
    if (plus) p.fillRect(QRectF(5.5, 3, 1, 5), kInk);
}

void DrawActualSize(QPainter& p)
{
    p.setPen(Qt::NoPen);
    // "1:1" in blocks: two ones and a colon.
    for (qreal x : {2.0, 11.0}) {
        p.fillRect(QRectF(x + 1, 2, 2, 11), kInk);
        p.fillRect(QRectF(x, 3, 1, 2), kInk);
        p.fillRect(QRectF(x, 12, 4, 1), kInk);
    }
    p.fillRect(QRectF(7.5, 5, 1.5, 1.5), kInk);
    p.fillRect(QRectF(7.5, 10, 1.5, 1.5), kInk);
}

// Two triangles mirrored about an axis, one filled, one outlined: horizontal mirroring has a
// vertical axis. Drawn for each direction on its own so that every edge stays on the pixel grid.
void DrawFlip(QPainter& p, bool horizontal)
{
    // "across" runs over the axis (x for horizontal mirroring), "along" beside it.
    const auto at = [horizontal](qreal along, qreal across) {
        return horizontal ? QPointF(across, along) : QPointF(along, across);
    };
    // Fills end on whole pixels, one-pixel lines on half pixels; the axis is the two middle
    // columns of the 16 pixel wide button, or the middle row of its 15 pixel height.
    const qreal outlineEdge = horizontal ? 10.5 : 9.5;
    QPainterPath filled;
    filled.moveTo(at(1, 6));
    filled.lineTo(at(14, 6));
    filled.lineTo(at(14, 1));
    filled.closeSubpath();
    p.fillPath(filled, kBlue);
    QPainterPath outlined;
    outlined.moveTo(at(1.5, outlineEdge));
    outlined.lineTo(at(13.5, outlineEdge));
    outlined.lineTo(at(13.5, outlineEdge + 4));
    outlined.closeSubpath();
    p.setPen(Line(kBlue));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outlined);
    for (int step = 0; step < 16; step += 3) {
        const QRectF dash = horizontal ? QRectF(7, step, 2, 2) : QRectF(step, 7, 2, 1);
        p.fillRect(dash.intersected(QRectF(0, 0, 16, 15)), kRed);
    }
}

void DrawRotate(QPainter& p, bool left)
{
    p.save();
    if (!left) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    // A sheet with a curved arrow over its top, turning counter-clockwise.
    p.setPen(Line(kInk));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 6.5, 8, 8));
    p.setPen(Line(kGreen, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(3, 2, 10, 10), 30 * 16, 120 * 16);
    ArrowHead(p, QPointF(3.2, 9), std::numbers::pi / 2, 4, kGreen);
    p.restore();
}

void DrawCheckerboard(QPainter& p, bool blackFirst)
{
    // Four by four squares of three whole pixels; the bottom-left square black or white.
    const QColor first = blackFirst ? QColor(Qt::black) : QColor(Qt::white);
    const QColor second = blackFirst ? QColor(Qt::white) : QColor(Qt::black);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const bool isFirst = (row + col) % 2 == 1; // row 3 is the bottom row
            p.fillRect(QRectF(2 + col * 3, 1 + row * 3, 3, 3), isFirst ? first : second);
        }
    p.setPen(Line(kGrey));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 0.5, 13, 13));
}

// The channel buttons: stripes of the channels shown; alpha as a grey ramp. RGBA keeps a corner
// of checkerboard, for the transparency it can show.
void DrawChannels(QPainter& p, int mode)
{
    const QRectF box(1.5, 0.5, 13, 13);
    const QColor colours[3] = {QColor(0xe0, 0x30, 0x30), QColor(0x30, 0xb0, 0x40),
                               QColor(0x30, 0x60, 0xe0)};
    if (mode <= 1) {
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(2 + i * 4, 1, 4, 12), colours[i]);
        if (mode == 0) {
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 2; ++col)
                    p.fillRect(QRectF(8 + col * 3, 7 + row * 3, 3, 3),
                               (row + col) % 2 ? QColor(Qt::black) : QColor(Qt::white));
        }
    } else if (mode <= 4) {
        p.fillRect(QRectF(2, 1, 12, 12), colours[mode - 2]);
    } else {
        QLinearGradient ramp(2, 0, 14, 0);
        ramp.setColorAt(0, Qt::black);
        ramp.setColorAt(1, Qt::white);
        p.fillRect(QRectF(2, 1, 12, 12), ramp);
    }
    p.setPen(Line(kGrey));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

// Lines of each border type from the picture outwards, as its name reads and as the image view
// draws them; true is white, false black.
struct BorderLines
{
    int count;
    bool white[3];
};
constexpr BorderLines kBorderLines[7] = {
    {0, {}},
    {1, {true}},
    {1, {false}},
    {2, {false, true}},
    {2, {true, false}},
    {3, {true, false, true}},
    {3, {false, true, false}},
};

void DrawBorder(QPainter& p, int type)
{
    // A grey mat shows white lines; the picture sits inside the lines.
    p.fillRect(QRectF(0, 0, 16, 16), QColor(0xa8, 0xae, 0xb6));
    const BorderLines& lines = kBorderLines[type];
    for (int i = 0; i < lines.count; ++i) {
        const qreal inset = 2.5 + (lines.count - 1 - i);
        p.setPen(Line(lines.white[i] ? QColor(Qt::white) : QColor(Qt::black)));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(inset, inset, 16 - 2 * inset, 16 - 2 * inset));
    }
    const qreal picture = 2 + lines.count;
    p.setPen(Qt::NoPen);
    Landscape(p, QRectF(picture, picture, 16 - 2 * picture, 16 - 2 * picture));
}

void DrawProgram(QPainter& p, int side)
{
    p.scale(side / 32.0, side / 32.0);
    // A framed picture over a corner of checkerboard: a viewer of game art.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x4e, 0x5a));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if ((row + col) % 2 == 0)
                p.fillRect(QRectF(17 + col * 3, 17 + row * 3, 3, 3), QColor(0x2f, 0x6e, 0x7c));
    p.setBrush(kPaper);
    p.drawRect(QRectF(5, 5, 18, 18));
    Landscape(p, QRectF(7, 7, 14, 14));
    p.setPen(QPen(QColor(0xf4, 0xc4, 0x30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(18, 18, 9, 9));
    p.drawLine(QPointF(26, 26), QPointF(29, 29));
}

struct ButtonPicture
{
    u32 command;
    std::function<void(QPainter&)> draw;
};

const std::vector<ButtonPicture>& ButtonPictures()
{
    static const std::vector<ButtonPicture> pictures = {
        {cmd::kReread, DrawRefresh},
        {cmd::kChangeDirectory, DrawChangeDirectory},
        {cmd::kConvert, DrawConvert},
        {cmd::kCut, DrawCut},
        {cmd::kCopy, DrawCopy},
        {cmd::kPaste, DrawPaste},
        {cmd::kPrint, DrawPrint},
        {cmd::kAbout, DrawAbout},
        {cmd::kFitOutward, [](QPainter& p) { DrawFit(p, true); }},
        {cmd::kFitInward, [](QPainter& p) { DrawFit(p, false); }},
        {cmd::kZoomIn, [](QPainter& p) { DrawMagnifier(p, true); }},
        {cmd::kZoomOut, [](QPainter& p) { DrawMagnifier(p, false); }},
        {cmd::kActualSize, DrawActualSize},
        {cmd::kFlipHorizontally, [](QPainter& p) { DrawFlip(p, true); }},
        {cmd::kFlipVertically, [](QPainter& p) { DrawFlip(p, false); }},
        {cmd::kRotateLeft, [](QPainter& p) { DrawRotate(p, true); }},
        {cmd::kRotateRight, [](QPainter& p) { DrawRotate(p, false); }},
        {cmd::kTransparencyBlack, [](QPainter& p) { DrawCheckerboard(p, true); }},
        {cmd::kTransparencyWhite, [](QPainter& p) { DrawCheckerboard(p, false); }},
        {cmd::kChannelRgba, [](QPainter& p) { DrawChannels(p, 0); }},
        {cmd::kChannelRgb, [](QPainter& p) { DrawChannels(p, 1); }},
        {cmd::kChannelRed, [](QPainter& p) { DrawChannels(p, 2); }},
        {cmd::kChannelGreen, [](QPainter& p) { DrawChannels(p, 3); }},
        {cmd::kChannelBlue, [](QPainter& p) { DrawChannels(p, 4); }},
        {cmd::kChannelAlpha, [](QPainter& p) { DrawChannels(p, 5); }},
    };
    return pictures;
}
} // namespace

QIcon ToolbarButtonIcon(u32 commandId)
{
    for (const ButtonPicture& picture : ButtonPictures())
        if (picture.command == commandId) return MakeIcon(kButtonSize, picture.draw);
    return QIcon();
}

QIcon BorderIcon(int borderType)
{
    if (borderType < 0 || borderType > 6) return QIcon();
    return MakeIcon(kBorderSize, [borderType](QPainter& p) { DrawBorder(p, borderType); });
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(
            Render(QSize(side, side), 1.0, [side](QPainter& p) { DrawProgram(p, side); }));
    return icon;
}

void RegisterAppIcons()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (int type = 0; type < 7; ++type)
        RegisterIcon(appicon::kBorderIcons[type], BorderIcon(type));
    RegisterIcon(appicon::kProgram, ProgramIcon());
}
