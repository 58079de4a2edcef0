/*
 * Chooses a MIDI back end and packs loose bytes into sized messages. Open tries the factories in
 * turn and gathers their reasons; Opened runs OpenClient on a new port and gives it back only on
 * success.
 */
#include "midi/MidiPort.h"

#include <ctime>

int64_t MidiClockNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int MidiMessageSize(uint8_t bStatus)
{
    if (bStatus < 0x80)
        return 0;
    // Statuses 0xC0 to 0xDF carry one data byte: 0xC9 & 0xE0 is 0xC0, giving 2, while 0x99 gives
    // 0x80 and so 3.
    if (bStatus < 0xF0)
        return (bStatus & 0xE0) == 0xC0 ? 2 : 3;
    switch (bStatus) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    case 0xF0:
    case 0xF7: return 0;
    default: return 1;
    }
}

CMidiPort::~CMidiPort() = default;

bool CMidiPort::Send(int64_t nTimeNs, uint8_t b0, uint8_t b1, uint8_t b2)
{
    MidiMessage msg = {nTimeNs, {b0, b1, b2}, (uint8_t)MidiMessageSize(b0)};
    // A status of size 0, such as 0xF0, is refused before it reaches the back end.
    return msg.nSize && Send(msg);
}

std::unique_ptr<CMidiPort> CMidiPort::Opened(std::unique_ptr<CMidiPort> pPort, const char* pszClient, std::string* pWhy)
{
    std::string strWhy;
    if (!pPort->OpenClient(pszClient, &strWhy)) {
        if (pWhy)
            *pWhy = strWhy;
        // The port is still owned here, so it is destroyed on return.
        return nullptr;
    }
    return pPort;
}

std::unique_ptr<CMidiPort> CMidiPort::Open(MidiApi nApi, std::string* pWhy)
{
    std::string strAlsa, strJack;
    std::unique_ptr<CMidiPort> pPort;
    if (nApi == MIDI_API_NONE) {
        if (pWhy)
            *pWhy = "MIDI is switched off.";
        return nullptr;
    }
    if (nApi == MIDI_API_AUTO || nApi == MIDI_API_ALSA) {
        pPort = OpenAlsaMidiPort(MIDI_CLIENT_NAME, &strAlsa);
        if (pPort || nApi == MIDI_API_ALSA) {
            if (pWhy)
                *pWhy = strAlsa;
            return pPort;
        }
    }
    pPort = OpenJackMidiPort(MIDI_CLIENT_NAME, &strJack);
    if (pWhy)
        *pWhy = nApi == MIDI_API_AUTO && !pPort ? strAlsa + " " + strJack : strJack;
    return pPort;
}
