/*
 * Keeps a document's list of views, without nulls or duplicates and without owning them, and
 * passes an update to each except the sender.
 */
#include "acquisition/document.h"

#include <algorithm>

void CDocument::AddView(CDocumentView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CDocument::RemoveView(CDocumentView* view) {
    std::erase(m_views, view);
}

void CDocument::UpdateAllViews(CDocumentView* sender, long hint) {
    for (CDocumentView* view : m_views)
        if (view != sender)
            view->OnUpdate(sender, hint);
}
