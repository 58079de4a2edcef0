#include "app/SelectDeviceDlg.h"

#include "midi/MidiPort.h"
#include "platform/resources/Resources.h"
#include "sound/SoundEngine.h"
#include "res/ResourceIds.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

namespace {

// "(none)" first, then the ports, the connected one (the first of them)
// selected; a saved one that is not there now is not offered.
void FillPorts(wxChoice* pChoice, const std::vector<std::string>& ports, const std::vector<std::string>& connected)
{
    if (!pChoice)
        return;
    pChoice->Append(wxString::FromUTF8(LoadStringResource(IDS_MIDI_NO_CONNECTION)));
    pChoice->SetSelection(0);
    for (const std::string& s : ports) {
        int n = pChoice->Append(wxString::FromUTF8(s));
        if (!connected.empty() && connected.front() == s)
            pChoice->SetSelection(n);
    }
}

std::string Chosen(wxChoice* pChoice)
{
    if (!pChoice || pChoice->GetSelection() <= 0)
        return std::string();
    return std::string(pChoice->GetString(pChoice->GetSelection()).utf8_str());
}

} // namespace

CSelectDeviceDlg::CSelectDeviceDlg(wxWindow* pParent, CSoundEngine* pEngine, CMidiPort* pMidi,
                                   const std::string& strMidiStatus, bool bClockOut, bool bFollowClock)
    : CTemplateDialog(pParent, IDD_SELECT_DEVICE), m_comboDevice(nullptr), m_pEngine(pEngine), m_pMidi(pMidi),
      m_nDevice(pEngine ? pEngine->GetSelectedDevice() : -1), m_bClockOut(bClockOut), m_bFollowClock(bFollowClock)
{
    m_comboDevice = dynamic_cast<wxChoice*>(GetItem(IDC_DEVICE));
    m_comboMidiIn = dynamic_cast<wxChoice*>(GetItem(IDC_MIDI_INPUT));
    m_comboMidiOut = dynamic_cast<wxChoice*>(GetItem(IDC_MIDI_OUTPUT));
    m_checkClockOut = dynamic_cast<wxCheckBox*>(GetItem(IDC_MIDI_CLOCK_OUT));
    m_checkFollowClock = dynamic_cast<wxCheckBox*>(GetItem(IDC_MIDI_FOLLOW_CLOCK));
    m_textMidi = dynamic_cast<wxStaticText*>(GetItem(IDC_MIDI_STATUS));
    Bind(wxEVT_BUTTON, &CSelectDeviceDlg::OnOK, this, wxID_OK);
    OnInitDialog(strMidiStatus);
}

// The list is not sorted, so list index i is device index i.
void CSelectDeviceDlg::OnInitDialog(const std::string& strMidiStatus)
{
    if (m_textMidi) {
        wxString str;
        if (m_pMidi)
            str = wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_MIDI_PORTS)),
                                   m_pMidi->GetApi() == MIDI_API_ALSA ? "ALSA" : "JACK",
                                   wxString::FromUTF8(m_pMidi->GetOutPortName()),
                                   wxString::FromUTF8(m_pMidi->GetInPortName()));
        else
            str = wxString::FromUTF8(strMidiStatus.empty() ? LoadStringResource(IDS_MIDI_NONE) : strMidiStatus);
        SetWrappedText(m_textMidi, str);
    }
    if (m_pMidi) {
        FillPorts(m_comboMidiIn, m_pMidi->ListSources(), m_pMidi->GetInputConnections());
        FillPorts(m_comboMidiOut, m_pMidi->ListDestinations(), m_pMidi->GetOutputConnections());
        m_strMidiIn = m_strMidiInWas = Chosen(m_comboMidiIn);
        m_strMidiOut = m_strMidiOutWas = Chosen(m_comboMidiOut);
    }
    for (wxWindow* p : {(wxWindow*)m_comboMidiIn, (wxWindow*)m_comboMidiOut, (wxWindow*)m_checkClockOut,
                        (wxWindow*)m_checkFollowClock})
        if (p)
            p->Enable(m_pMidi != nullptr);
    if (m_checkClockOut)
        m_checkClockOut->SetValue(m_bClockOut);
    if (m_checkFollowClock)
        m_checkFollowClock->SetValue(m_bFollowClock);
    if (!m_pEngine || !m_comboDevice)
        return;
    int n = m_pEngine->GetDeviceCount();
    for (int i = 0; i < n; i++)
        m_comboDevice->Append(wxString::FromUTF8((const char*)m_pEngine->GetDeviceName(i)));
    if (m_nDevice >= 0 && m_nDevice < n)
        m_comboDevice->SetSelection(m_nDevice);
    else
        m_comboDevice->SetSelection(wxNOT_FOUND);
}

void CSelectDeviceDlg::OnOK(wxCommandEvent&)
{
    m_nDevice = m_comboDevice ? m_comboDevice->GetSelection() : -1;
    if (m_nDevice == wxNOT_FOUND)
        m_nDevice = -1;
    m_strMidiIn = Chosen(m_comboMidiIn);
    m_strMidiOut = Chosen(m_comboMidiOut);
    m_bClockOut = m_checkClockOut ? m_checkClockOut->GetValue() : m_bClockOut;
    m_bFollowClock = m_checkFollowClock ? m_checkFollowClock->GetValue() : m_bFollowClock;
    EndModal(wxID_OK);
}
