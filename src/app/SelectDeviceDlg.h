// Select Device (template 203): the engine's output devices in the engine's
// order, with the engine's current device selected; under MIDI, whether
// there is a MIDI client and, with one, the program its input comes from and
// the one its output goes to, and whether the clock goes out. On OK the
// members hold the choice; the dialog changes nothing else, its owner
// applies it.
#pragma once

#include "gui/TemplateDialog.h"
#include "res/ResourceIds.h"

#include <string>

class CSoundEngine;
class CMidiPort;
class wxCheckBox;
class wxChoice;
class wxStaticText;

class CSelectDeviceDlg : public CTemplateDialog
{
public:
    // pMidi NULL: no MIDI client; strMidiStatus says why.
    CSelectDeviceDlg(wxWindow* pParent, CSoundEngine* pEngine, CMidiPort* pMidi = nullptr,
                     const std::string& strMidiStatus = std::string(), bool bClockOut = true,
                     bool bFollowClock = false);

    wxChoice* m_comboDevice;
    wxChoice* m_comboMidiIn;
    wxChoice* m_comboMidiOut;
    wxCheckBox* m_checkClockOut;
    wxCheckBox* m_checkFollowClock;
    wxStaticText* m_textMidi;
    CSoundEngine* m_pEngine; // not owned
    CMidiPort* m_pMidi;      // not owned
    int m_nDevice;           // the chosen list index, -1 for none
    std::string m_strMidiIn, m_strMidiOut;       // "" for none
    std::string m_strMidiInWas, m_strMidiOutWas; // as the dialog opened
    bool m_bClockOut;
    bool m_bFollowClock;

private:
    void OnInitDialog(const std::string& strMidiStatus);
    void OnOK(wxCommandEvent& event);
};
