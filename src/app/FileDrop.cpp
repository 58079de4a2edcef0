#include "app/FileDrop.h"

#include "app/DocManager.h"
#include "app/DrumEditorApp.h"
#include "editor/DrumEditorDoc.h"
#include "editor/DrumEditorView.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"
#include "wave/SndFileStream.h"

#include <cstring>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>

namespace {

enum DropKind { DROP_PATTERN, DROP_WAVE, DROP_OTHER };

// By the first bytes, and by the extension when they say nothing: a damaged
// pattern or wave still goes where its message explains what is wrong.
DropKind KindOf(const wxString& strPath)
{
    char head[12] = {};
    {
        wxLogNull noLog;
        wxFileInputStream in(strPath);
        if (in.IsOk())
            in.Read(head, sizeof(head));
    }
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "TKW ", 4) == 0)
        return DROP_PATTERN;
    if ((std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) ||
        SniffSoundFile(head, sizeof(head)) != SOUNDFILE_NONE)
        return DROP_WAVE;
    if (IsMidiFile(strPath))
        return DROP_PATTERN; // opens as a new pattern
    wxString strExt = wxFileName(strPath).GetExt().Lower();
    if (strExt == "tkw")
        return DROP_PATTERN;
    for (const char* pszExt : {"wav", "flac", "ogg", "oga", "opus", "aif", "aiff", "aifc", "caf", "mp3"})
        if (strExt == pszExt)
            return DROP_WAVE;
    return DROP_OTHER;
}

void Refuse(wxWindow* pOwner, const wxString& strMessage)
{
    wxMessageBox(strMessage, wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING, pOwner);
}

} // namespace

CFileDropTarget::CFileDropTarget(wxWindow* pWindow) : m_pWindow(pWindow)
{
}

bool CFileDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files)
{
    wxPoint point(x, y);
    if (files.size() != 1) {
        m_pWindow->CallAfter([this] {
            Refuse(m_pWindow, wxString::FromUTF8(LoadStringResource(IDS_DROP_ONE_FILE)));
        });
        return true;
    }
    wxString strPath = files[0];
    m_pWindow->CallAfter([this, point, strPath] { Drop(point, strPath); });
    return true;
}

void CFileDropTarget::Drop(const wxPoint& point, const wxString& strPath)
{
    CDrumEditorApp* pApp = GetApp();
    CDocManager* pManager = pApp->GetDocManager();
    auto* pDoc = pManager ? dynamic_cast<CDrumEditorDoc*>(pManager->GetCurrentDocument()) : nullptr;
    auto* pView = pDoc ? dynamic_cast<CDrumEditorView*>(pDoc->GetFirstView()) : nullptr;
    wxString strName = wxFileName(strPath).GetFullName();
    switch (KindOf(strPath)) {
    case DROP_PATTERN:
        if (pDoc && !pDoc->OnSaveModified())
            return;
        pManager->OpenPattern(strPath);
        return;
    case DROP_WAVE: {
        wxWindow* pCanvas = pView ? pView->GetCanvas() : nullptr;
        int nRow = pCanvas ? pView->RowAt(pCanvas->ScreenToClient(m_pWindow->ClientToScreen(point))) : -1;
        if (nRow < 0) {
            Refuse(m_pWindow, wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_DROP_WAVE_ON_ROW)), strName));
            return;
        }
        pView->InsertWaveFile(nRow, strPath, IDS_UNDO_DROP_WAVE);
        return;
    }
    default:
        Refuse(m_pWindow, wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_DROP_UNKNOWN)), strName));
        return;
    }
}

void AcceptDroppedFiles(wxWindow* pFrame)
{
    pFrame->SetDropTarget(new CFileDropTarget(pFrame));
}
