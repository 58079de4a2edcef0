#include "editor/DrumEditorView.h"

#include "app/DrumEditorApp.h"
#include "editor/DrumEditorDoc.h"

void CDrumEditorView::OnPlayStop()
{
    if (m_bPlaying)
        StopPlayback();
    else
        StartPlayback();
}

void CDrumEditorView::StartPlayback()
{
}

void CDrumEditorView::StopPlayback()
{
    m_bPlaying = FALSE;
    m_nCurrentStep = 0;
}

void CDrumEditorView::OnSequencerTick()
{
}

void CDrumEditorView::OnAppActivate(BOOL)
{
}

void CDrumEditorView::DrawTransport(wxDC*)
{
}
