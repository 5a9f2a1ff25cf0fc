#pragma once
// A view of the single document: a widget that takes commands and is told to (re)read its
// contents at its initial update. The document keeps its views in creation order.

#include "controls/cmd_target.h"

class CDocument;
class QWidget;

class CView : public CCmdTarget
{
public:
    ~CView() override;

    // The view's window.
    virtual QWidget* GetWidget() = 0;
    // First display, and again on every new-document command (Reread).
    virtual void OnInitialUpdate() {}

    CDocument* GetDocument() const { return m_document; }

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};

// The frame side of a view: what the splitter and the views ask of the window that holds them.
class CViewHost
{
public:
    virtual ~CViewHost() = default;
    // Makes view the active view (first on the command route).
    virtual void SetActiveView(CView* view) = 0;
    virtual CView* GetActiveView() const = 0;
};

// The view whose window is widget (null when widget is not a view's window).
CView* ViewOfWidget(QWidget* widget);
// The nearest CViewHost among widget and its ancestors (null when none).
CViewHost* FindViewHost(QWidget* widget);
