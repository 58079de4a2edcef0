// The program's MIDI client: opened at start-up on the API the settings
// name, the connections chosen in Select Device made again, the notes that
// come in handed to the view.
#include "app/DrumEditorApp.h"

#include "gui/CommandIds.h"
#include "platform/msgwin/MsgWin.h"

#include <sstream>

namespace {

// Connections are kept as one setting each way, the port names apart by
// new lines (a port name may hold a comma or a semicolon).
std::vector<std::string> SplitLines(const wxString& str)
{
    std::vector<std::string> out;
    std::istringstream in(std::string(str.utf8_str()));
    std::string strLine;
    while (std::getline(in, strLine))
        if (!strLine.empty())
            out.push_back(strLine);
    return out;
}

wxString JoinLines(const std::vector<std::string>& names)
{
    std::string str;
    for (const std::string& s : names)
        str += s + "\n";
    return wxString::FromUTF8(str);
}

} // namespace

void CDrumEditorApp::StartMidi()
{
    if (!m_pConfig)
        return;
    m_nMidiApi = (int)m_pConfig->ReadLong("/SETTINGS/MIDI_API", MIDI_API_AUTO);
    if (m_nMidiApi < MIDI_API_AUTO || m_nMidiApi > MIDI_API_NONE)
        m_nMidiApi = MIDI_API_AUTO;
    m_nMidiInChannel = (int)m_pConfig->ReadLong("/SETTINGS/MIDI_IN_CHANNEL", 0);
    if (m_nMidiInChannel < 0 || m_nMidiInChannel > 16)
        m_nMidiInChannel = 0;
    m_midi.SetClockOut(m_pConfig->ReadBool("/SETTINGS/MIDI_CLOCK_OUT", true));
    m_bFollowClock = m_pConfig->ReadBool("/SETTINGS/MIDI_FOLLOW_CLOCK", false);
    m_follower.Reset();
    m_strMidiStatus.clear();
    m_pMidiPort = CMidiPort::Open((MidiApi)m_nMidiApi, &m_strMidiStatus);
    m_midi.SetPort(m_pMidiPort.get());
    if (!m_pMidiPort)
        return;
    // The reader thread posts; the view plays on the UI thread.
    m_pMidiPort->SetInputHandler([this](const MidiMessage& msg) {
        if (msg.abData[0] >= 0xF8) {
            if (!m_bFollowClock.load())
                return;
            ClockEvent nEvent = m_follower.Feed(msg);
            HWND hTarget = m_hMidiTarget.load();
            if (nEvent != CLOCK_NONE && hTarget)
                PostMessage(hTarget, WM_MIDI_CLOCK, (WPARAM)nEvent, (LPARAM)m_follower.GetTempoCentiBpm());
            return;
        }
        if ((msg.abData[0] & 0xF0) != 0x90 && (msg.abData[0] & 0xF0) != 0x80)
            return;
        if (m_nMidiInChannel != 0 && (msg.abData[0] & 0x0F) != m_nMidiInChannel - 1)
            return;
        HWND hTarget = m_hMidiTarget.load();
        if (hTarget)
            PostMessage(hTarget, WM_MIDI_IN, (WPARAM)(msg.abData[0] | msg.abData[1] << 8 | msg.abData[2] << 16),
                        (LPARAM)(msg.nTimeNs / 1000000));
    });
    for (const std::string& s : SplitLines(m_pConfig->Read("/SETTINGS/MIDI_INPUT", "")))
        m_pMidiPort->ConnectInput(s, true);
    for (const std::string& s : SplitLines(m_pConfig->Read("/SETTINGS/MIDI_OUTPUT", "")))
        m_pMidiPort->ConnectOutput(s, true);
}

void CDrumEditorApp::SetFollowClock(bool bFollow)
{
    m_bFollowClock = bFollow;
    if (m_pConfig)
        m_pConfig->Write("/SETTINGS/MIDI_FOLLOW_CLOCK", bFollow);
}

void CDrumEditorApp::StopMidi()
{
    m_midi.Stop();
    m_midi.SetPort(nullptr);
    m_pMidiPort.reset();
}

void CDrumEditorApp::SetMidiConnections(const std::string& strInWas, const std::string& strIn,
                                        const std::string& strOutWas, const std::string& strOut)
{
    if (m_pMidiPort) {
        if (strIn != strInWas && !strInWas.empty())
            m_pMidiPort->ConnectInput(strInWas, false);
        if (!strIn.empty())
            m_pMidiPort->ConnectInput(strIn, true);
        if (strOut != strOutWas && !strOutWas.empty())
            m_pMidiPort->ConnectOutput(strOutWas, false);
        if (!strOut.empty())
            m_pMidiPort->ConnectOutput(strOut, true);
    }
    if (m_pConfig) {
        m_pConfig->Write("/SETTINGS/MIDI_INPUT", JoinLines(strIn.empty() ? std::vector<std::string>() : std::vector<std::string>{strIn}));
        m_pConfig->Write("/SETTINGS/MIDI_OUTPUT", JoinLines(strOut.empty() ? std::vector<std::string>() : std::vector<std::string>{strOut}));
    }
}
