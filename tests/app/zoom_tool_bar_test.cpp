/*
 * Checks the image tool bar and the standard tool bar side by side in a shown main window. A
 * FakeHost stands in for the image view, taking zoom and border choices and counting repaints. A
 * Frame is the command router's frame target and decides which buttons and boxes are enabled. The
 * tests cover the boxes' items and sizes, syncing the zoom box from the view's zoom, where the
 * boxes sit in the row, tips, and whether the button and border pictures are drawn at both scales.
 */
#include "app/zoom_tool_bar.h"

#include "app/app_icons.h"
#include "app/main_tool_bar.h"
#include "app/zoom_tool_bar_host.h"
#include "controls/command_router.h"
#include "controls/toolbar_combo_box.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QStatusBar>
#include <QStyle>

#include <vector>

// Prints QString values readably in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {
// Stands in for the image view: it holds a zoom, records the last border type and counts repaints.
struct FakeHost : ZoomToolBarHost
{
    bool hasView = true;
    double zoom = 1.0;
    // A value of -1 means no border type has been set yet.
    int borderType = -1;
    int repaints = 0;

    bool GetImageZoom(double& out) override
    {
        // The zoom is written even without a view; only the return value says whether it is valid.
        out = zoom;
        return hasView;
    }
    bool SetImageZoom(double value) override
    {
        // Without a view, or for a negative zoom such as the -0.01 that an empty selection
        // produces, the zoom is left unchanged.
        if (!hasView || value < 0) return false;
        zoom = value;
        return true;
    }
    void SetBorderType(int type) override { borderType = type; }
    void RepaintImageView() override { ++repaints; }
};

// The frame on the route: carries out commands into a log; while an image is shown the zoom
// and border boxes are enabled; the angle box's command is always disabled.
struct Frame : CCmdTarget
{
    bool imageShown = false;
    std::vector<u32> executed;

    bool OnCmdMsg(u32 id, CCmdUI* ui) override
    {
        // A null ui means the command is being carried out rather than asked for its state, so
        // only the id is logged.
        if (!ui) {
            executed.push_back(id);
            return true;
        }
        switch (id) {
        case cmd::kZoomBox:
        case cmd::kBorderBox:
            ui->Enable(imageShown);
            return true;
        case cmd::kRotate:
            ui->Enable(false);
            return true;
        case cmd::kReread:
            ui->Enable(true);
            return true;
        default:
            // Returning false leaves the command unhandled, and the Cut check below expects such a
            // button to end up disabled.
            return false;
        }
    }
};

class ToolBarTest : public ::testing::Test
{
protected:
    ToolBarTest()
    {
        // The frame target is set before the bars are created.
        router.SetFrameTarget(&frame);
        mainBar = new CMainToolBar(&window);
        zoomBar = new CZoomToolBar(&host, &window);
        EXPECT_TRUE(mainBar->Create());
        EXPECT_TRUE(zoomBar->Create());
        window.addToolBar(Qt::TopToolBarArea, mainBar);
        window.addToolBar(Qt::TopToolBarArea, zoomBar);
        window.resize(1200, 400);
        // Showing the window and running its events lay the bars out, so widget geometry is valid
        // in the tests.
        window.show();
        QApplication::processEvents();
    }

    void Choose(QComboBox* box, int index)
    {
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is sent by hand to reach the bar's handler.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    Frame frame;
    CommandRouter router;
    FakeHost host;
    QMainWindow window;
    CMainToolBar* mainBar = nullptr;
    CZoomToolBar* zoomBar = nullptr;
};
} // namespace

TEST_F(ToolBarTest, BoxesAtStart)
{
    EXPECT_EQ(mainBar->windowTitle(), QStringLiteral("Standard"));
    EXPECT_EQ(zoomBar->windowTitle(), QStringLiteral("Image"));
    CToolbarComboBox* zoom = zoomBar->GetZoomBox();
    // Twenty zoom items, from 15% to 1000%. Item values are percentages, so item 12 holds 400.
    ASSERT_EQ(zoom->count(), 20);
    EXPECT_EQ(zoom->itemText(0), QStringLiteral("15%"));
    EXPECT_EQ(zoom->itemText(19), QStringLiteral("1000%"));
    EXPECT_EQ(zoom->GetItemValue(12), 400);
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    // The zoom box only offers its list, while the angle box accepts typed values.
    EXPECT_FALSE(zoom->isEditable());
    EXPECT_EQ(zoomBar->GetAngleBox()->currentText(), QStringLiteral("0"));
    EXPECT_TRUE(zoomBar->GetAngleBox()->isEditable());
    CToolbarComboBoxEx* border = zoomBar->GetBorderBox();
    ASSERT_EQ(border->count(), 7);
    EXPECT_EQ(border->currentText(), QStringLiteral("No border"));
    EXPECT_EQ(border->itemText(6), QStringLiteral("Triple black-white-black line"));
    for (int i = 0; i < 7; ++i) {
        // Each border item's value equals its index, 0 to 6, which is the border type handed to
        // the host.
        EXPECT_EQ(border->GetItemValue(i), i);
        EXPECT_FALSE(border->itemIcon(i).isNull()) << i;
    }
}

TEST_F(ToolBarTest, ZoomBoxFollowsTheViewZoom)
{
    struct Case
    {
        double zoom;
        const char* shown;
    };
    // Zoom in twice from 100 %, a fourth time, out three times from 100 %, the 15 % item; the
    // percentage is truncated, never rounded (0.999 is not 100 %).
    const Case cases[] = {{2.0, "200%"}, {4.0, "400%"}, {16.0, ""}, {0.125, ""}, {0.15, "15%"},
                          {1.0, "100%"}, {1e300, ""},   {0.0, ""},  {0.999, ""}};
    // UpdateZoomCombo reads the zoom through GetImageZoom and selects the matching item, or clears
    // the text when none matches. For example, 0.999 gives 99%, which has no item, and 16 gives
    // 1600%, beyond the list.
    for (const Case& c : cases) {
        host.zoom = c.zoom;
        zoomBar->UpdateZoomCombo();
        EXPECT_EQ(zoomBar->GetZoomBox()->currentText(), QString::fromUtf8(c.shown)) << c.zoom;
    }
    // Without an image view nothing changes.
    host.hasView = false;
    host.zoom = 4.0;
    zoomBar->UpdateZoomCombo();
    EXPECT_EQ(zoomBar->GetZoomBox()->currentText(), QString());
}

TEST_F(ToolBarTest, ChoosingAZoomItemSetsTheViewZoom)
{
    // Item 0 is 15%, which reaches the host as 0.15.
    Choose(zoomBar->GetZoomBox(), 0);
    EXPECT_DOUBLE_EQ(host.zoom, 0.15);
    zoomBar->UpdateZoomCombo();
    EXPECT_EQ(zoomBar->GetZoomBox()->currentText(), QStringLiteral("15%"));
    Choose(zoomBar->GetZoomBox(), 19);
    EXPECT_DOUBLE_EQ(host.zoom, 10.0);
    // Nothing selected reads as -1 %, which the view refuses.
    Choose(zoomBar->GetZoomBox(), -1);
    EXPECT_DOUBLE_EQ(host.zoom, 10.0);
}

TEST_F(ToolBarTest, WithoutHostTheBoxesChangeNothing)
{
    // A bar with no host, separate from the fixture's bar.
    CZoomToolBar bar(nullptr, &window);
    ASSERT_TRUE(bar.Create());
    // No view has told its zoom yet.
    EXPECT_EQ(bar.GetZoomBox()->currentIndex(), -1);
    Choose(bar.GetZoomBox(), 4);
    Choose(bar.GetBorderBox(), 2);
    bar.UpdateZoomCombo();
    // Choosing item 4 (100%) still moves the box, and UpdateZoomCombo, having no host to ask,
    // leaves it there.
    EXPECT_EQ(bar.GetZoomBox()->currentText(), QStringLiteral("100%"));
    // The fixture's host is not connected to this bar, so its border type stays unset.
    EXPECT_EQ(host.borderType, -1);
}

TEST_F(ToolBarTest, ChoosingABorderSetsTheFrameBorderAndRepaints)
{
    // Each border choice sets the type and then repaints the view once.
    Choose(zoomBar->GetBorderBox(), 3);
    EXPECT_EQ(host.borderType, 3);
    EXPECT_EQ(host.repaints, 1);
    Choose(zoomBar->GetBorderBox(), 0);
    EXPECT_EQ(host.borderType, 0);
    EXPECT_EQ(host.repaints, 2);
}

TEST_F(ToolBarTest, BorderListFitsItsLongestTextScrollBarEdgesAndHalfAnIcon)
{
    CToolbarComboBoxEx* border = zoomBar->GetBorderBox();
    QStyle* style = border->style();
    int widest = 0;
    for (int i = 0; i < border->count(); ++i)
        widest = qMax(widest, border->fontMetrics().horizontalAdvance(border->itemText(i)));
    // The widest item text, plus a scroll bar, plus a frame on each side, plus half of a 16-pixel
    // icon.
    const int expected = widest + style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, border) +
                         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, border) +
                         16 / 2;
    // The dropped list is never narrower than the box width kBorderBoxWidth.
    EXPECT_EQ(border->GetDroppedWidth(), qMax(expected, CZoomToolBar::kBorderBoxWidth));

    // An item without any text is not added; the string table wins over the fallback text.
    const int count = border->count();
    EXPECT_FALSE(border->AddComboItem(138, 9, 0, QString()));
    EXPECT_EQ(border->count(), count);
    EXPECT_TRUE(border->AddComboItem(999, 9, 135, QStringLiteral("fallback")));
    EXPECT_EQ(border->itemText(count), QStringLiteral("No border"));
    EXPECT_TRUE(border->itemIcon(count).isNull());
}

TEST_F(ToolBarTest, BoxesTakeTheirButtonsPlacesCentredInTheRow)
{
    struct Case
    {
        QComboBox* box;
        u32 id;
        int width;
        u32 before; // the button left of the box
    };
    // Expected widths: 70 for the zoom and angle boxes and 150 for the border box. The border box
    // has no left neighbour to check.
    const Case cases[] = {
        {zoomBar->GetZoomBox(), cmd::kZoomBox, 70, cmd::kActualSize},
        {zoomBar->GetAngleBox(), cmd::kRotate, 70, cmd::kRotateRight},
        {zoomBar->GetBorderBox(), cmd::kBorderBox, 150, 0},
    };
    // The zoom-in button is the reference for the row's vertical centre.
    const QWidget* reference = zoomBar->widgetForAction(zoomBar->GetButton(cmd::kZoomIn));
    ASSERT_NE(reference, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.box->width(), c.width);
        // The button's action left the bar; the box stands in its place.
        EXPECT_FALSE(zoomBar->actions().contains(zoomBar->GetButton(c.id)));
        // The centres may differ by at most one pixel.
        EXPECT_LE(std::abs(c.box->geometry().center().y() - reference->geometry().center().y()), 1);
        if (c.before) {
            const QWidget* left = zoomBar->widgetForAction(zoomBar->GetButton(c.before));
            EXPECT_LT(left->geometry().right(), c.box->geometry().left());
        }
    }
    // Both bars in one row.
    EXPECT_EQ(mainBar->geometry().top(), zoomBar->geometry().top());
    EXPECT_LT(mainBar->geometry().right(), zoomBar->geometry().left());
}

TEST_F(ToolBarTest, ButtonsAndBoxesTakeTheirStateFromTheRoute)
{
    // UpdateAll asks the frame for each command's state. With no image shown, the zoom and border
    // boxes are disabled.
    router.UpdateAll();
    EXPECT_FALSE(zoomBar->GetZoomBox()->isEnabled());
    EXPECT_FALSE(zoomBar->GetBorderBox()->isEnabled());
    EXPECT_FALSE(zoomBar->GetAngleBox()->isEnabled());
    EXPECT_FALSE(mainBar->GetButton(cmd::kCut)->isEnabled()); // no handler anywhere
    EXPECT_TRUE(mainBar->GetButton(cmd::kReread)->isEnabled());
    frame.imageShown = true;
    router.UpdateAll();
    EXPECT_TRUE(zoomBar->GetZoomBox()->isEnabled());
    EXPECT_TRUE(zoomBar->GetBorderBox()->isEnabled());
    EXPECT_FALSE(zoomBar->GetAngleBox()->isEnabled());

    // Triggering the button reaches the frame with a null ui, so the id is logged as carried out.
    mainBar->GetButton(cmd::kReread)->trigger();
    EXPECT_EQ(frame.executed, std::vector<u32>{cmd::kReread});
    EXPECT_EQ(mainBar->GetButton(cmd::kReread)->toolTip(), QStringLiteral("Refresh"));
    EXPECT_EQ(mainBar->GetButton(cmd::kReread)->statusTip(), QStringLiteral("Refresh view"));
}

TEST_F(ToolBarTest, EveryImageButtonAndBoxHasAPromptAndATipOfItsOwn)
{
    QStringList tips;
    for (u32 id : CZoomToolBar::kButtons) {
        // Zero entries are skipped, as is the angle box's command.
        if (id == 0 || id == cmd::kRotate) continue; // the angle box's command has no text
        SCOPED_TRACE(id);
        const QAction* button = zoomBar->GetButton(id);
        ASSERT_NE(button, nullptr);
        // A box stands in its button's place.
        const QWidget* shown = id == cmd::kZoomBox     ? zoomBar->GetZoomBox()
                               : id == cmd::kBorderBox ? zoomBar->GetBorderBox()
                                                       : zoomBar->widgetForAction(
                                                             const_cast<QAction*>(button));
        ASSERT_NE(shown, nullptr);
        EXPECT_FALSE(shown->statusTip().isEmpty());
        EXPECT_FALSE(shown->toolTip().isEmpty());
        // Every tooltip must differ from the ones already seen on this bar.
        EXPECT_FALSE(tips.contains(shown->toolTip())) << shown->toolTip().toStdString();
        tips.append(shown->toolTip());
    }
    // Resting on the border box shows its prompt in the status bar.
    QStatusBar* status = window.statusBar();
    QEvent enter(QEvent::Enter);
    // Sending an Enter event imitates the mouse resting on the box.
    QApplication::sendEvent(zoomBar->GetBorderBox(), &enter);
    EXPECT_EQ(status->currentMessage(), QStringLiteral("Change image border type"));
}

TEST(AppIcons, EveryPictureIsDrawnForScalesOneAndTwo)
{
    struct Picture
    {
        QIcon icon;
        QSize size;
    };
    std::vector<Picture> pictures;
    // Covers every button of both bars except zero entries and the three commands shown as boxes.
    for (std::span<const u32> buttons : {std::span<const u32>(CMainToolBar::kButtons),
                                         std::span<const u32>(CZoomToolBar::kButtons)})
        for (u32 id : buttons)
            if (id && id != cmd::kZoomBox && id != cmd::kRotate && id != cmd::kBorderBox)
                pictures.push_back({ToolbarButtonIcon(id), QSize(16, 15)});
    for (int type = 0; type < 7; ++type)
        pictures.push_back({BorderIcon(type), QSize(16, 16)});
    pictures.push_back({ProgramIcon(), QSize(32, 32)});
    for (const Picture& picture : pictures) {
        ASSERT_FALSE(picture.icon.isNull());
        for (qreal scale : {1.0, 2.0}) {
            const QImage image = picture.icon.pixmap(picture.size, scale).toImage();
            // Drawn at the device size, not scaled from the other one.
            EXPECT_EQ(image.size(), picture.size * scale);
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                for (int x = 0; x < image.width() && !drawn; ++x)
                    drawn = qAlpha(image.pixel(x, y)) != 0;
            EXPECT_TRUE(drawn);
        }
    }
    // Each border type looks different.
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b)
            EXPECT_NE(BorderIcon(a).pixmap(16, 16).toImage(),
                      BorderIcon(b).pixmap(16, 16).toImage());
}

TEST(AppIcons, BorderPicturesShowTheRingsInTheViewsOrder)
{
    // The lines from the picture outwards, as the image view draws them (1 white, 0 black).
    const struct
    {
        int type;
        std::vector<int> white;
    } cases[] = {
        {1, {1}}, {2, {0}}, {3, {0, 1}}, {4, {1, 0}}, {5, {1, 0, 1}}, {6, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QImage image = BorderIcon(c.type).pixmap(16, 16).toImage();
        // The picture starts 2 pixels in, beyond its lines; the middle row crosses them all.
        const int picture = 2 + int(c.white.size());
        for (size_t i = 0; i < c.white.size(); ++i) {
            // Line i sits i pixels further out from the picture's edge.
            const int gray = qGray(image.pixel(picture - 1 - int(i), 8));
            if (c.white[i])
                EXPECT_GT(gray, 200) << "line " << i;
            else
                EXPECT_LT(gray, 60) << "line " << i;
        }
    }
}
