#include "app/RecoveryFile.h"

#include "app/DrumEditorApp.h"
#include "app/DocManager.h"
#include "app/StateFolder.h"
#include "editor/DrumEditorDoc.h"
#include "model/PatternFile.h"

#include <wx/filename.h>

CRecoveryFile::CRecoveryFile() : m_timer(this), m_bArmed(false)
{
    Bind(wxEVT_TIMER, &CRecoveryFile::OnTimer, this);
}

wxString CRecoveryFile::GetPath()
{
    return GetStateFolder() + "/recovery.tkw";
}

bool CRecoveryFile::Exists()
{
    return wxFileName::FileExists(GetPath());
}

void CRecoveryFile::Disarm()
{
    m_timer.Stop();
    m_bArmed = false;
}

void CRecoveryFile::OnDocumentModified(bool bModified)
{
    if (!m_bArmed)
        return;
    if (bModified) {
        m_timer.StartOnce(s_nQuietMilliseconds);
    } else {
        m_timer.Stop();
        Remove();
    }
}

bool CRecoveryFile::WriteNow()
{
    m_timer.Stop();
    CDocManager* pManager = GetApp()->GetDocManager();
    auto* pDoc = pManager ? dynamic_cast<CDrumEditorDoc*>(pManager->GetCurrentDocument()) : nullptr;
    if (!pDoc || !MakeStateFolder())
        return false;
    std::string strError;
    // The writer puts a temporary file beside the target and renames it, so
    // the last good copy survives a write that fails half-way.
    return SavePatternFile(GetPath().utf8_str(), pDoc->GetPatternData(), strError);
}

void CRecoveryFile::Remove()
{
    if (Exists())
        wxRemoveFile(GetPath());
}

void CRecoveryFile::OnTimer(wxTimerEvent&)
{
    CDocManager* pManager = GetApp()->GetDocManager();
    wxDocument* pDoc = pManager ? pManager->GetCurrentDocument() : nullptr;
    if (m_bArmed && pDoc && pDoc->IsModified())
        WriteNow();
}
