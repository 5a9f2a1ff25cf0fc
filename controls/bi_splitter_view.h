#pragma once
// A view that may take over parts of its pane's caption drawing in a CBiSplitterWnd. The splitter
// asks the hooks in this order while it paints the caption of the pane holding the view; each
// returns true when the view did the work (or, for GetCaptionColor, supplied the colour) and
// false to leave it to the splitter. The base class does nothing and returns false everywhere.
//
// Like CView this is a mixin: the widget class of the view derives from it as well, so a view on
// a tree, a list or a plain widget can use it alike.

#include "controls/view.h"

class QColor;
class QPainter;
class QRect;

class CBiSplitterView : public CView
{
public:
    // Which colour GetCaptionColor is asked for.
    enum CaptionColor
    {
        kEdgeLineColor = 0,   // the flat caption edge lines
        kBackgroundColor = 1, // the caption background
        kTextColor = 2,       // the caption text
    };

    // The whole caption; true skips every other step.
    virtual bool DrawCaption(QPainter& painter, const QRect& captionRect);
    // The caption's edge (3-D edges or the flat lines along its bottom).
    virtual bool DrawCaptionEdge(QPainter& painter, const QRect& captionRect);
    // The background inside the edge.
    virtual bool FillCaptionBackground(QPainter& painter, const QRect& captionRect);
    // The caption text.
    virtual bool DrawCaptionText(QPainter& painter, const QRect& captionRect);
    // One of the caption colours (CaptionColor) for the splitter's own drawing steps.
    virtual bool GetCaptionColor(int which, QColor& color);
};
