/*
 * Keeps both sides of the link in step: the document lists its views and each view's m_document
 * points back.
 */
#include "controls/document.h"

#include "controls/view.h"

#include <algorithm>

CDocument::~CDocument()
{
    for (CView* view : m_views)
        view->m_document = nullptr;
}

void CDocument::AddView(CView* view)
{
    if (!view || view->m_document == this) return;
    // A view belongs to one document at a time, so it leaves the old one first.
    if (view->m_document) view->m_document->RemoveView(view);
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view)
{
    if (!view || view->m_document != this) return;
    std::erase(m_views, view);
    view->m_document = nullptr;
}

void CDocument::UpdateAllViewsInitial()
{
    for (CView* view : std::vector<CView*>(m_views))
        view->OnInitialUpdate();
}
