/*
 * Detaches a view from its document when it is destroyed, and finds views and their hosts among
 * widgets by dynamic type.
 */
#include "controls/view.h"

#include "controls/document.h"

#include <QWidget>

CView::~CView()
{
    if (m_document) m_document->RemoveView(this);
}

CView* ViewOfWidget(QWidget* widget)
{
    return dynamic_cast<CView*>(widget);
}

CViewHost* FindViewHost(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<CViewHost*>(w)) return host;
    }
    return nullptr;
}
