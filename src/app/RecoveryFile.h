// Keeps a changed pattern in the state folder, so that a crash, a power loss
// or the end of the session loses at most the last couple of seconds. The
// file is an ordinary pattern file that also says where the pattern came
// from; the next start offers it back.
#pragma once

#include "model/PatternFile.h"

#include <string>
#include <wx/string.h>
#include <wx/timer.h>

class CRecoveryFile : public wxEvtHandler
{
public:
    CRecoveryFile();

    static wxString GetPath();
    static bool Exists();
    // Reads the kept pattern and where it came from; FALSE (strError says
    // why, when there is a file) when there is none to offer.
    static bool Load(PatternData& data, PatternOrigin& origin, std::string& strError);

    // Until armed the file is neither written nor removed: start-up arms it
    // once it has asked about a file left from before.
    void Arm() { m_bArmed = true; }
    void Disarm();
    bool IsArmed() const { return m_bArmed; }

    // From the document: a change schedules a write after the quiet delay,
    // and a pattern that is saved, replaced or dropped takes the file away.
    void OnDocumentModified(bool bModified);
    // Writes the current pattern now (atomically); FALSE when it could not.
    bool WriteNow();
    void Remove();

    // The pause after the last edit before the file is written.
    static const int s_nQuietMilliseconds = 2000;

private:
    void OnTimer(wxTimerEvent& event);

    wxTimer m_timer;
    bool m_bArmed;
};
