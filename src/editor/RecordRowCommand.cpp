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

    // As Insert Wave File does it: the same handle takes the new image, the
    // engine reads the image where it lies, and if it refuses the take the
    // row keeps its old sound.
    CDirectSoundEngine* pEngine = pApp->m_pEngine;
    int nHandle = pApp->m_nSampleHandle[row];
    if (nHandle < 0)
        nHandle = pApp->m_nSampleHandle[row] = pEngine->AllocSample();
    std::vector<BYTE> image = dlg.m_image;
    if (pEngine->LoadSampleData(nHandle, FALSE, nullptr, image.data(), (DWORD)image.size(), 4, 0) != LOAD_OK) {
        std::vector<BYTE>& old = pApp->m_rowWaveImage[row];
        if (!old.empty())
            pEngine->LoadSampleData(nHandle, FALSE, nullptr, old.data(), (DWORD)old.size(), 4, 0);
        else if (!pApp->m_strRowResource[row].empty())
            pEngine->LoadSampleResource(nHandle, GetModuleInstance(), pApp->m_strRowResource[row].c_str(), 4, 0);
        pApp->ApplyRowLevels(row);
        wxMessageBox(wxString::FromUTF8(LoadStringResource(61245)), wxString::FromUTF8(LoadStringResource(61207)),
                     wxOK | wxICON_WARNING, pApp->GetMainFrame());
        return;
    }
    pApp->m_rowWaveImage[row].swap(image);
    pApp->m_strRowResource[row].clear();
    pApp->m_strRowName[row] = wxString::FromUTF8(LoadStringResource(61244));
    pApp->ApplyRowLevels(row);
    DrawRowName(nullptr, row);
    if (CDrumEditorDoc* pDoc = GetDocument())
        pDoc->SetModifiedFlag(TRUE);
}
