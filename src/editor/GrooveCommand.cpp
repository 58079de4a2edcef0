// The groove from the window: the Tempo and Swing dialog (Edit menu, or a
// double-click on the tempo display), tap tempo (the T key, or clicks on the
// display), the levels of a cell, and the swing shown beside the tempo.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/Skins.h"
#include "editor/TempoSwingDlg.h"
#include "model/HitLevels.h"
#include "model/RowBank.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "res/ResourceIds.h"

namespace {

// A double-click on the display waits this long for a third click: one
// comes when the user is tapping a tempo faster than the double-click time.
const int kTypeTempoWaitMs = 600;

// The swing is shown on the band above the bar, right of the Play button,
// in a small type that fits between them.
const int kSwingX = 458, kSwingY = 0, kSwingW = 118, kSwingH = 10;

} // namespace



void CDrumEditorView::OnTempoSwing()
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    m_tapTempo.Reset();
    CTempoSwingDlg dlg(GetEditorHost()->GetMainWindow(), pDoc->GetShownTempo(), pDoc->m_nSwing, pDoc->m_nSwingNote);
    if (dlg.ShowModal() != wxID_OK)
        return;
    SetGroove(dlg.m_nTempo, dlg.m_nSwing, dlg.m_nSwingNote);
}

void CDrumEditorView::SetGroove(LONG nTempo, LONG nSwing, LONG nSwingNote)
{
    CDrumEditorDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const bool bSwing = nSwing != pDoc->m_nSwing || nSwingNote != pDoc->m_nSwingNote;
    const bool bTempo = nTempo != pDoc->GetShownTempo();
    if (!bSwing && !bTempo)
        return;
    // The running sequencer takes both from its next step.
    if (bTempo)
        pDoc->SetTempo(nTempo);
    pDoc->m_nSwing = nSwing;
    pDoc->m_nSwingNote = nSwingNote;
    pDoc->CommitEdit(bSwing ? IDS_UNDO_SWING : IDS_UNDO_TEMPO);
    DrawTempo(nullptr, pDoc->GetShownTempo());
    DrawSwing(nullptr);
    UpdateAccessible();
}

void CDrumEditorView::TapTempo(LONGLONG nNowNs)
{
    CDrumEditorDoc* pDoc = GetDocument();
    const LONG nTempo = m_tapTempo.Tap(nNowNs);
    if (pDoc && nTempo > 0)
        SetGroove(nTempo, pDoc->m_nSwing, pDoc->m_nSwingNote);
}

void CDrumEditorView::OnTempoDisplayClick(BOOL bDouble)
{
    const LONGLONG nNow = m_pfnClock();
    if (!bDouble) {
        // A click after a double-click's wait began: the user is tapping.
        m_bTypeTempoWaiting = FALSE;
        TapTempo(nNow);
        return;
    }
    // The double-click's second click is a tap too, until the wait shows
    // that no third one follows.
    TapTempo(nNow);
    m_bTypeTempoWaiting = TRUE;
    m_typeTempoTimer.StartOnce(kTypeTempoWaitMs);
}

void CDrumEditorView::OnTypeTempoTimer()
{
    if (!m_bTypeTempoWaiting)
        return;
    m_bTypeTempoWaiting = FALSE;
    OnTempoSwing();
}

LONG CDrumEditorView::CycleCellLevel(LONG nCell)
{
    if (nCell == 0)
        return CELL_NORMAL;
    return g_aHitLevels[NextHitLevel(HitLevelOfCell(nCell))].nCell;
}

void CDrumEditorView::AuditionCell(int nRow, LONG nCell)
{
    CEditorHost* pHost = GetEditorHost();
    CDirectSoundEngine* pEngine = pHost->GetEngine();
    if (!nCell || m_bPlaying || !pEngine)
        return;
    pEngine->SetPlayGain(HitGainCdB(nCell));
    pEngine->PlaySample(pHost->GetRows().m_nSampleHandle[nRow], 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED,
                        FALSE);
    pEngine->SetPlayGain(0);
}

// "Swing 66 % on 16ths"; nothing when straight.
wxString SwingText(LONG nSwing, LONG nSwingNote)
{
    if (nSwing <= SWING_STRAIGHT_PERCENT)
        return wxString();
    return wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_SWING_SHOWN)), (int)nSwing,
                            wxString::FromUTF8(LoadStringResource(nSwingNote == 8 ? IDS_SWING_SHOWN_8THS
                                                                                  : IDS_SWING_SHOWN_16THS)));
}

wxRect CDrumEditorView::SwingRect() const
{
    return wxRect(kSwingX, kSwingY, kSwingW, kSwingH);
}

void CDrumEditorView::DrawSwing(wxDC* pDC)
{
    CDrumEditorDoc* pDoc = GetDocument();
    CEditorHost* pHost = GetEditorHost();
    wxDC* pTarget = DrawTarget(pDC);
    if (!pDoc || !pTarget || !pTarget->IsOk())
        return;
    // The band under it first, so a shorter text or straight leaves nothing.
    const wxRect rect = SwingRect();
    const wxBitmap& back = Skin(pHost->GetSkin().m_bmpBack);
    pTarget->SetClippingRegion(rect);
    if (back.IsOk())
        pTarget->DrawBitmap(back, 0, 0);
    const wxString text = SwingText(pDoc->m_nSwing, pDoc->m_nSwingNote);
    if (!text.empty()) {
        pTarget->SetFont(wxFont(wxSize(4, 8), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        pTarget->SetBackgroundMode(wxBRUSHSTYLE_SOLID);
        pTarget->SetTextBackground(wxColour(0, 0, 0));
        pTarget->SetTextForeground(wxColour(0, 255, 0));
        const wxSize size = pTarget->GetTextExtent(" " + text + " ");
        pTarget->DrawText(" " + text + " ", rect.GetRight() + 1 - size.x, rect.GetTop() + (rect.height - size.y) / 2);
    }
    pTarget->DestroyClippingRegion();
    DrawDone(pDC, rect);
}
