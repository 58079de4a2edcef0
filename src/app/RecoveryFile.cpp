#include "app/RecoveryFile.h"

#include "app/DrumEditorApp.h"
#include "app/DocManager.h"
#include "app/StateFolder.h"
#include "editor/DrumEditorDoc.h"
#include "editor/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>

namespace {

const char kFileName[] = "recovery.tkw";

} // namespace

CRecoveryFile::CRecoveryFile() : m_timer(this), m_bArmed(false)
{
    Bind(wxEVT_TIMER, &CRecoveryFile::OnTimer, this);
}

wxString CRecoveryFile::GetPath()
{
    return GetStateFolder() + "/" + kFileName;
}

bool CRecoveryFile::Exists()
{
    int nDirFd = OpenStateFolder();
    if (nDirFd < 0)
        return false;
    struct stat st;
    bool bExists = fstatat(nDirFd, kFileName, &st, AT_SYMLINK_NOFOLLOW) == 0;
    close(nDirFd);
    return bExists;
}

bool CRecoveryFile::Load(PatternData& data, PatternOrigin& origin, std::string& strError)
{
    int nDirFd = OpenStateFolder();
    if (nDirFd < 0)
        return false;
    bool bLoaded = LoadPatternFileAt(nDirFd, kFileName, data, strError, &origin);
    close(nDirFd);
    return bLoaded;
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
    if (!pDoc)
        return false;
    int nDirFd = OpenStateFolder();
    if (nDirFd < 0)
        return false;
    // Where the pattern belongs, so a restored one saves back there.
    PatternOrigin origin;
    if (pDoc->GetDocumentSaved() && !pDoc->GetFilename().empty())
        origin.strPath = PathBytes(pDoc->GetFilename());
    origin.bModified = pDoc->IsModified();
    std::string strError;
    // The writer puts a temporary file beside the target and renames it, so
    // the last good copy survives a write that fails half-way; whatever
    // stands at the name, a link too, is replaced and never written through.
    bool bWritten = SavePatternFileAt(nDirFd, kFileName, pDoc->GetPatternData(), &origin, strError);
    close(nDirFd);
    return bWritten;
}

void CRecoveryFile::Remove()
{
    int nDirFd = OpenStateFolder();
    if (nDirFd < 0)
        return;
    unlinkat(nDirFd, kFileName, 0);
    close(nDirFd);
}

void CRecoveryFile::OnTimer(wxTimerEvent&)
{
    CDocManager* pManager = GetApp()->GetDocManager();
    wxDocument* pDoc = pManager ? pManager->GetCurrentDocument() : nullptr;
    if (m_bArmed && pDoc && pDoc->IsModified())
        WriteNow();
}
