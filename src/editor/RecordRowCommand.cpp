// The row command Record Into Row: the row takes a fresh recording as its
// sound, the way it takes an inserted wave file.
#include "editor/DrumEditorView.h"

#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/RecordRowDlg.h"
#include "model/RowBank.h"
#include "platform/resources/Resources.h"
#include "platform/waveio/WaveIo.h"
#include "sound/DirectSoundEngine.h"
#include "res/ResourceIds.h"

#include <wx/msgdlg.h>

void CDrumEditorView::OnRecordIntoRow()
{
    const int row = m_nContextRow;
    m_nContextRow = -1;
    if (row < 0 || row >= ROW_COUNT)
        return;
    CEditorHost* pHost = GetEditorHost();
    // Said before the dialog opens, so it never waits on a device that is not there.
    if (!waveInAnyDevice()) {
        wxMessageBox(wxString::FromUTF8(LoadStringResource(IDS_NO_RECORDING_DEVICE)), wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)),
                     wxOK | wxICON_WARNING, pHost->GetMainWindow());
        return;
    }
    CRecordRowDlg dlg(pHost->GetMainWindow());
    if (dlg.ShowModal() != wxID_OK || dlg.m_image.empty())
        return;

    // As Insert Wave File does it: if the engine refuses the take the row
    // keeps its old sound.
    std::vector<BYTE> image = dlg.m_image;
    if (pHost->GetRows().SetRowImage(pHost->GetEngine(), row, image, LoadStringResource(IDS_RECORDING_NAME)) != LOAD_OK) {
        return;
    }
    DrawRowName(nullptr, row);
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->CommitEdit(IDS_UNDO_RECORD);
}
