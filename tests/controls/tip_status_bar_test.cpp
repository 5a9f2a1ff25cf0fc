#include "controls/tip_status_bar.h"

#include "controls/command_router.h"
#include "controls/string_table.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr u32 kTipString = 7001;
constexpr StringResource kStrings[] = {{kTipString, "."}, {11, "eleven"}};

// Panes: 10 (no tip), 11 (tip "."), the message pane, 12 (tip ".").
constexpr u32 kIds[] = {10, 11, 0, 12};
constexpr u32 kTips[] = {0, kTipString, kTipString, kTipString};

// A bar whose pane 11 takes its text, icon, tip and (unless -1) fixed width from the test.
struct TestBar : CTipStatusBar
{
    QString text;
    QIcon icon;
    QString tip;
    int width = -1;
    bool handle = false;

    bool OnUpdatePane(u32 id, CTipStatusCmdUI& ui) override
    {
        if (id != 11 || !handle) return false;
        ui.SetIcon(icon);
        ui.SetText(text);
        if (!tip.isNull()) ui.SetTipText(tip);
        if (width >= 0) ui.SetWidth(width);
        return true;
    }
};

// The frame: logs the commands it carries out; pane 12 is disabled and checked.
struct Frame : CCmdTarget
{
    std::vector<u32> executed;
    bool knowsPane12 = false;

    bool OnCmdMsg(u32 id, CCmdUI* ui) override
    {
        if (!ui) {
            executed.push_back(id);
            return true;
        }
        if (id != 12 || !knowsPane12) return false;
        ui->Enable(false);
        ui->SetCheck(1);
        return true;
    }
};

// Counts the paints and relayouts of the windows it watches.
struct RedrawCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint || event->type() == QEvent::LayoutRequest) ++count;
        return false;
    }
};

// Counts the router's idle passes.
struct PassCounter : CmdUIClient
{
    int passes = 0;
    void UpdateCommandUI() override { ++passes; }
};

void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QIcon SolidIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

class TipStatusBarTest : public ::testing::Test
{
protected:
    TipStatusBarTest()
    {
        RegisterStrings(kStrings);
        router.SetFrameTarget(&frame);
        bar = new TestBar;
        EXPECT_TRUE(bar->SetIndicatorsEx(kIds, 4, kTips, nullptr));
        bar->resize(800, 24);
        bar->show();
        QApplication::processEvents();
    }
    ~TipStatusBarTest() override { delete bar; }

    int PaneWidth(int index)
    {
        u32 id = 0, style = 0;
        int width = -1;
        EXPECT_TRUE(bar->GetPaneInfo(index, id, style, width));
        return width;
    }

    Frame frame;
    CommandRouter router;
    TestBar* bar = nullptr;
};
} // namespace

TEST_F(TipStatusBarTest, ToolsOnlyForPanesWithIdentifierAndTipString)
{
    EXPECT_FALSE(bar->HasTool(10));
    EXPECT_TRUE(bar->HasTool(11));
    EXPECT_FALSE(bar->HasTool(0)); // the message pane, although it was given a tip string
    EXPECT_EQ(bar->GetToolText(11), QStringLiteral("."));
    // A pane's text starts as its identifier's string, its width as that text's.
    EXPECT_EQ(bar->GetPaneText(1), QStringLiteral("eleven"));
    EXPECT_EQ(PaneWidth(1), bar->TextWidth(QStringLiteral("eleven")));
}

TEST_F(TipStatusBarTest, SetTextSizesThePaneToItsTextAndIcon)
{
    struct Case
    {
        const char* text;
        bool icon;
    };
    const Case cases[] = {{"", false},
                          {"a", false},
                          {"a much longer pane text", false},
                          {"with icon", true},
                          {"", true}};
    bar->handle = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bar->text = QString::fromUtf8(c.text);
        bar->icon = c.icon ? SolidIcon() : QIcon();
        router.UpdateAll();
        EXPECT_EQ(bar->GetPaneText(1), bar->text);
        EXPECT_EQ(PaneWidth(1), bar->TextWidth(bar->text) + (c.icon ? bar->IconSpace() : 0));
        EXPECT_GT(bar->IconSpace(), bar->SmallIconWidth());
        QApplication::processEvents();
        if (c.icon && *c.text) {
            // The text starts clear of the icon.
            const QImage shot = bar->grab(bar->GetItemRect(1)).toImage();
            int iconEnd = -1, textStart = -1;
            for (int x = 0; x < shot.width(); ++x)
                for (int y = 0; y < shot.height(); ++y) {
                    const QRgb p = shot.pixel(x, y);
                    if (p == qRgb(255, 0, 0)) iconEnd = x;
                    else if (textStart < 0 && iconEnd >= 0 && qGray(p) < 100) textStart = x;
                }
            EXPECT_GE(textStart - iconEnd, 3) << iconEnd << " " << textStart;
        }
        // The tip follows the pane: its whole new area shows it, the next pane's does not.
        const QRect pane = bar->GetItemRect(1);
        EXPECT_EQ(bar->GetToolRect(11), pane);
        EXPECT_EQ(bar->ToolTextAt(QPoint(pane.right() - 1, pane.center().y())),
                  QStringLiteral("."));
        EXPECT_TRUE(bar->ToolTextAt(QPoint(pane.right() + 3, pane.center().y())).isNull());
    }
}

TEST_F(TipStatusBarTest, SetTipTextReplacesTheDot)
{
    bar->handle = true;
    bar->text = QStringLiteral("name");
    bar->tip = QStringLiteral("/full/path/name");
    router.UpdateAll();
    EXPECT_EQ(bar->GetToolText(11), QStringLiteral("/full/path/name"));
    EXPECT_EQ(bar->GetToolText(12), QStringLiteral("."));
}

TEST_F(TipStatusBarTest, PaneNobodyHandlesKeepsItsStateAndAHandledOneTakesTheRoute)
{
    router.UpdateAll();
    EXPECT_EQ(bar->GetPaneStyle(3), 0u);
    frame.knowsPane12 = true;
    router.UpdateAll();
    EXPECT_EQ(bar->GetPaneStyle(3), u32(kPaneDisabled | kPanePopOut));
}

TEST_F(TipStatusBarTest, DoubleClickSendsThePaneIdentifierAsCommand)
{
    for (int index : {3, 1}) {
        QWidget* pane = bar->childAt(bar->GetItemRect(index).center());
        ASSERT_NE(pane, nullptr);
        const QPointF local(2, 2);
        QMouseEvent click(QEvent::MouseButtonDblClick, local, pane->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &click);
    }
    EXPECT_EQ(frame.executed, (std::vector<u32>{12, 11}));
}

TEST_F(TipStatusBarTest, MessagePaneShowsTheMessageOrTheIdleText)
{
    EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("Ready"));
    bar->showMessage(QStringLiteral("Refresh view"));
    EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("Refresh view"));
    bar->clearMessage();
    EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("Ready"));
}

TEST_F(TipStatusBarTest, StretchPaneTakesTheRestOfTheBar)
{
    bar->SetPaneInfo(2, 0, kPaneStretch, 10);
    QApplication::processEvents();
    EXPECT_GT(bar->GetItemRect(2).width(), 400);
    // The panes stay in their order.
    for (int i = 0; i + 1 < bar->GetCount(); ++i)
        EXPECT_LT(bar->GetItemRect(i).right(), bar->GetItemRect(i + 1).left());
}

TEST_F(TipStatusBarTest, ResizedPaneShowsItsTipAfterTheDelayOverItsNewArea)
{
    bar->handle = true;
    bar->text = QStringLiteral("a pane text that makes the pane much wider");
    router.UpdateAll();
    QApplication::processEvents();
    bar->SetTipDelay(40);
    const QRect pane = bar->GetItemRect(1);
    const QPoint point(pane.right() - 2, pane.center().y()); // beyond the pane's old width
    QWidget* window = bar->childAt(point);
    ASSERT_NE(window, nullptr);
    QCursor::setPos(bar->mapToGlobal(point));
    const QPointF local = window->mapFrom(bar, point);
    QMouseEvent move(QEvent::MouseMove, local, bar->mapToGlobal(QPointF(point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    EXPECT_FALSE(QToolTip::isVisible()); // not before the delay
    QEventLoop loop;
    QTimer::singleShot(150, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("."));
    QToolTip::hideText();
}

TEST_F(TipStatusBarTest, IdlePassesThatChangeNothingNeitherRedrawNorWakeTheLoop)
{
    // Pane 11 is rewritten at every pass, sized to its text and then to a fixed width, with an
    // icon; pane 12 is offered to the route, which disables what nobody handles.
    bar->handle = true;
    bar->text = QStringLiteral("B8:G8:R8");
    bar->icon = SolidIcon();
    bar->width = 100;
    RunEventLoop(50);
    RedrawCounter redraws;
    bar->installEventFilter(&redraws);
    for (QWidget* child : bar->findChildren<QWidget*>())
        child->installEventFilter(&redraws);
    PassCounter passes;
    router.RegisterClient(&passes);

    RunEventLoop(300);
    EXPECT_EQ(redraws.count, 0);
    // The loop waits after a pass; before, each pass woke it for the next (hundreds here).
    EXPECT_LE(passes.passes, 5);

    // A change is drawn at the next pass.
    bar->text = QStringLiteral("R8:G8:B8");
    RunEventLoop(50);
    EXPECT_EQ(bar->GetPaneText(1), bar->text);
    EXPECT_GT(redraws.count, 0);
    router.UnregisterClient(&passes);
}
