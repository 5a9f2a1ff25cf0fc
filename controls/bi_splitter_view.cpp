/*
 * Gives every caption hook a default that draws nothing and returns false, so CBiSplitterWnd
 * performs each caption step with its own colours.
 */
#include "controls/bi_splitter_view.h"

#include <QColor>
#include <QPainter>
#include <QRect>

bool CBiSplitterView::DrawCaption(QPainter&, const QRect&)
{
    return false;
}

bool CBiSplitterView::DrawCaptionEdge(QPainter&, const QRect&)
{
    return false;
}

bool CBiSplitterView::FillCaptionBackground(QPainter&, const QRect&)
{
    return false;
}

bool CBiSplitterView::DrawCaptionText(QPainter&, const QRect&)
{
    return false;
}

bool CBiSplitterView::GetCaptionColor(int, QColor&)
{
    return false;
}
