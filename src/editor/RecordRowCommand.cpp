// The row command Record Into Row: the row takes a fresh recording as its
// sound, the way it takes an inserted wave file.
#include "editor/DrumEditorView.h"

#include "app/DrumEditorApp.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/RecordRowDlg.h"
#include "resources/Resources.h"
#include "waveio/WaveIo.h"

#include <wx/msgdlg.h>

void CDrumEditorView::OnRecordIntoRow()
{
    const int row = m_nContextRow;
    m_nContextRow = -1;
    if (row < 0 || row >= ROW_COUNT)
        return;
    CDrumEditorApp* pApp = GetApp();
    // Said before the dialog opens, so it never waits on a device that is not there.
    if (!waveInAnyDevice()) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61240)), wxString::FromUTF8(LoadStringResource(61207)),
                     wxOK | wxICON_WARNING, pApp->GetMainFrame());
        return;
    }
    CRecordRowDlg dlg(pApp->GetMainFrame());
    if (dlg.ShowModal() != wxID_OK || dlg.m_image.empty())
        return;

    // As Insert Wave File does it: if the engine refuses the take the row
    // keeps its old sound.
    if (!pApp->SetRowSound(row, "", CRowWaveImage(dlg.m_image), wxString::FromUTF8(LoadStringResource(61244)),
                           TRUE)) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61245)), wxString::FromUTF8(LoadStringResource(61207)),
                     wxOK | wxICON_WARNING, pApp->GetMainFrame());
        return;
    }
    DrawRowName(nullptr, row);
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_RECORD);
}
