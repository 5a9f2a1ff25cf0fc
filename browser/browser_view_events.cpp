/*
 * Handlers that the folder tree and the file list share: focus marks the view active and repaints
 * the splitter captions, the wheel is routed or scrolled, and item errors are shown with the file
 * system's reason.
 */
#include "browser/browser_view_events.h"

#include "browser/browser_host.h"
#include "browser/wheel_accumulator.h"
#include "controls/message_box.h"
#include "controls/view.h"
#include "framework/item.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

void OnBrowserViewFocused(CView* view, QAbstractScrollArea* widget, BrowserHost* host)
{
    // FindViewHost looks up the view host that holds the widget; a widget without one still
    // triggers the repaint.
    if (CViewHost* viewHost = FindViewHost(widget))
        viewHost->SetActiveView(view);
    if (host)
        host->RepaintMainSplitter();
}

bool OnBrowserViewWheel(QAbstractScrollArea* widget, BrowserHost* host, WheelAccumulator& wheel,
                        QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return false;
    // The event is accepted before it is routed, so the scroll area's own wheel handling never
    // sees it, whether or not the host takes it.
    event->accept();
    if (host &&
        host->RouteMouseWheel(widget, event->modifiers(), delta, event->globalPosition().toPoint()))
        return true;
    if (const int notches = wheel.Add(delta)) {
        QScrollBar* bar = widget->verticalScrollBar();
        // A positive delta (away from the user) lowers the value and scrolls up; one notch with
        // three lines per notch and a step of 1 moves it by 3.
        bar->setValue(bar->value() - notches * QApplication::wheelScrollLines() * bar->singleStep());
    }
    return true;
}

void ShowItemError(QWidget* owner, const QString& text, const Item& item)
{
    const QString reason = DescribeItemError(item.GetLastError());
    // An empty reason leaves the text alone, with no trailing empty line.
    ShowMessageText(owner, kMbOk | kMbIconError, QStringLiteral("Error"),
                    reason.isEmpty() ? text : text + u'\n' + reason);
}
