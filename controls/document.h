#pragma once
// The single document: no content, only the list of its views in the order they were added.

#include "controls/cmd_target.h"

#include <vector>

class CView;

class CDocument : public CCmdTarget
{
public:
    ~CDocument() override;

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    // Gives every view its initial update again, in order.
    void UpdateAllViewsInitial();

private:
    std::vector<CView*> m_views;
};
