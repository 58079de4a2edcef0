#include "editor/DrumEditorView.h"

#include "app/DrumEditorApp.h"
#include "editor/DrumEditorDoc.h"

void CDrumEditorView::OnLButtonDown(const wxPoint&)
{
}

void CDrumEditorView::OnLButtonUp(const wxPoint&)
{
}

void CDrumEditorView::OnMouseMove(const wxPoint&)
{
}

void CDrumEditorView::OnRButtonDown(const wxPoint&)
{
}

void CDrumEditorView::OnActivateRow()
{
}

void CDrumEditorView::OnResetRow()
{
}

void CDrumEditorView::OnResetAll()
{
}

void CDrumEditorView::OnColorScheme()
{
}
