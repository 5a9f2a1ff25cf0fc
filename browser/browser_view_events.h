#pragma once
// What the folder tree and the file list do alike with focus and the wheel.

class BrowserHost;
class CView;
class Item;
class QAbstractScrollArea;
class QString;
class QWheelEvent;
class QWidget;
class WheelAccumulator;

// On gaining the focus: the view becomes the active view, and the main splitter repaints so its
// captions show the focused pane.
void OnBrowserViewFocused(CView* view, QAbstractScrollArea* widget, BrowserHost* host);

// The wheel: offered to the host first (it forwards it to the view under the pointer); otherwise
// the view scrolls once per whole notch. False when the event carries no vertical delta, which
// the caller leaves to its base class.
bool OnBrowserViewWheel(QAbstractScrollArea* widget, BrowserHost* host, WheelAccumulator& wheel,
                        QWheelEvent* event);

// A failed rename or deletion of item: the error box with text and, on a line of its own, the
// reason the file system gave (when it gave one).
void ShowItemError(QWidget* owner, const QString& text, const Item& item);
