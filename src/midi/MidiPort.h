// The program's MIDI client: one output port and one input port, on the ALSA
// sequencer or on a JACK server. Messages go out at a due time on
// CLOCK_MONOTONIC (the clock the sound's frames are placed on), so a note
// lands with the hit it belongs to; what comes in is handed on with the time
// it arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum MidiApi
{
    MIDI_API_AUTO = 0, // the sequencer where it exists, else a running JACK server
    MIDI_API_ALSA = 1,
    MIDI_API_JACK = 2,
    MIDI_API_NONE = 3, // MIDI switched off
};

#define MIDI_CLIENT_NAME "TAKTwerk"
#define MIDI_OUT_PORT_NAME "out"
#define MIDI_IN_PORT_NAME "in"

// One short message (no system exclusive) and when it is due or came.
struct MidiMessage
{
    int64_t nTimeNs; // CLOCK_MONOTONIC
    uint8_t abData[3];
    uint8_t nSize;
};

// Nanoseconds on CLOCK_MONOTONIC.
int64_t MidiClockNow();
// The bytes a status byte's message takes (1..3), 0 for system exclusive or
// a byte that is no status.
int MidiMessageSize(uint8_t bStatus);

class CMidiPort
{
public:
    virtual ~CMidiPort();

    // Opens the client on the API chosen: AUTO tries the sequencer, then
    // JACK. NULL when neither is there; pWhy then says why, in a line.
    static std::unique_ptr<CMidiPort> Open(MidiApi nApi, std::string* pWhy);
    // For the back ends: the new port once its client is open, else NULL
    // with pWhy (when given) saying why.
    static std::unique_ptr<CMidiPort> Opened(std::unique_ptr<CMidiPort> pPort, const char* pszClient,
                                             std::string* pWhy);

    virtual MidiApi GetApi() const = 0;
    // "TAKTwerk", or the name the server gave when that was taken.
    virtual std::string GetClientName() const = 0;
    // "TAKTwerk:out" and "TAKTwerk:in", as a patchbay shows them.
    std::string GetOutPortName() const { return GetClientName() + ":" MIDI_OUT_PORT_NAME; }
    std::string GetInPortName() const { return GetClientName() + ":" MIDI_IN_PORT_NAME; }

    // From one thread (the UI thread): the message goes out at its time, at
    // once when that has passed. Messages are sent in the order of their
    // times. FALSE when the queue is full.
    virtual bool Send(const MidiMessage& msg) = 0;
    bool Send(int64_t nTimeNs, uint8_t b0, uint8_t b1 = 0, uint8_t b2 = 0);
    // Drops every message not sent yet (Stop, so no note of the old run
    // comes late).
    virtual void CancelPending() = 0;
    // The output's lead: a message must be handed over this long before it
    // is due to go out exactly at its time.
    virtual int64_t GetSendLeadNs() const = 0;

    // Called on a thread of the port's own (never the real-time one) with
    // each message that comes in. It may be set while messages come: a
    // patchbay can connect a keyboard the moment the port appears.
    void SetInputHandler(std::function<void(const MidiMessage&)> fn)
    {
        std::lock_guard<std::mutex> lock(m_inputLock);
        m_fnInput = std::move(fn);
    }

    // The other programs' ports that could feed our input, or take our
    // output, as "client:port".
    virtual std::vector<std::string> ListSources() = 0;
    virtual std::vector<std::string> ListDestinations() = 0;
    // What our ports are connected to now.
    virtual std::vector<std::string> GetInputConnections() = 0;
    virtual std::vector<std::string> GetOutputConnections() = 0;
    // Connects (or with bConnect FALSE disconnects) one of them; FALSE when
    // the port is not there.
    virtual bool ConnectInput(const std::string& strSource, bool bConnect) = 0;
    virtual bool ConnectOutput(const std::string& strDestination, bool bConnect) = 0;

protected:
    // The back end's client and its two ports, made once on a new port;
    // FALSE, with *pWhy set, when they cannot be.
    virtual bool OpenClient(const char* pszClient, std::string* pWhy) = 0;

    void Deliver(const MidiMessage& msg)
    {
        std::lock_guard<std::mutex> lock(m_inputLock);
        if (m_fnInput)
            m_fnInput(msg);
    }

private:
    std::mutex m_inputLock;
    std::function<void(const MidiMessage&)> m_fnInput;
};

// The two back ends, for tests that pick one.
std::unique_ptr<CMidiPort> OpenAlsaMidiPort(const char* pszClient, std::string* pWhy);
std::unique_ptr<CMidiPort> OpenJackMidiPort(const char* pszClient, std::string* pWhy);
// The sequencer's device node; a test points it at a path that is missing.
const char* AlsaSequencerDevice();
