// The JACK back end. Messages are written into the output port's buffer at
// the frame of their due time inside the process cycle that holds it, so a
// note is placed to the frame; the cycle's frames are mapped to the
// monotonic clock with JACK's own cycle times.
#include "midi/MidiPort.h"
#include "platform/shared/CommandQueue.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <semaphore.h>
#include <thread>

namespace {

const size_t kRing = 4096;
const int kPendingMax = 2048;
const int kCycleMax = 512;

class CJackMidiPort : public CMidiPort
{
public:
    CJackMidiPort() { sem_init(&m_semIn, 0, 0); }
    ~CJackMidiPort() override
    {
        if (m_pClient) {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
        m_bQuit = true;
        sem_post(&m_semIn);
        if (m_reader.joinable())
            m_reader.join();
        sem_destroy(&m_semIn);
    }

    bool OpenClient(const char* pszClient, std::string* pWhy) override
    {
        // A missing server is an answer, not an error to print.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        jack_status_t status;
        m_pClient = jack_client_open(pszClient, JackNoStartServer, &status);
        if (!m_pClient) {
            *pWhy = "No JACK server is running.";
            return false;
        }
        m_pOut = jack_port_register(m_pClient, MIDI_OUT_PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        m_pIn = jack_port_register(m_pClient, MIDI_IN_PORT_NAME, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!m_pOut || !m_pIn) {
            *pWhy = "The JACK server refused TAKTwerk's MIDI ports.";
            return false;
        }
        jack_set_process_callback(m_pClient, &CJackMidiPort::ProcessThunk, this);
        jack_on_shutdown(m_pClient, &CJackMidiPort::ShutdownThunk, this);
        m_reader = std::thread([this] { ReadLoop(); });
        if (jack_activate(m_pClient) != 0) {
            *pWhy = "The JACK server would not run TAKTwerk's MIDI client.";
            return false;
        }
        return true;
    }

    MidiApi GetApi() const override { return MIDI_API_JACK; }
    std::string GetClientName() const override { return m_pClient ? jack_get_client_name(m_pClient) : MIDI_CLIENT_NAME; }

    bool Send(const MidiMessage& msg) override { return !m_bDead && msg.nSize && m_toSend.Push(msg); }
    // A message of no bytes in the ring marks the cancel: what came before
    // it goes, what is sent after it stays.
    void CancelPending() override
    {
        MidiMessage mark = {0, {0, 0, 0}, 0};
        while (!m_toSend.Push(mark))
            std::this_thread::yield();
    }
    int64_t GetSendLeadNs() const override
    {
        jack_nframes_t nRate = m_pClient ? jack_get_sample_rate(m_pClient) : 48000;
        jack_nframes_t nPeriod = m_pClient ? jack_get_buffer_size(m_pClient) : 1024;
        return (int64_t)2 * nPeriod * 1000000000 / (nRate ? nRate : 48000) + 1000000;
    }

    std::vector<std::string> ListSources() override { return Ports(JackPortIsOutput); }
    std::vector<std::string> ListDestinations() override { return Ports(JackPortIsInput); }
    std::vector<std::string> GetInputConnections() override { return Connections(m_pIn); }
    std::vector<std::string> GetOutputConnections() override { return Connections(m_pOut); }
    bool ConnectInput(const std::string& strSource, bool bConnect) override
    {
        return Connect(strSource, jack_port_name(m_pIn), bConnect);
    }
    bool ConnectOutput(const std::string& strDestination, bool bConnect) override
    {
        return Connect(jack_port_name(m_pOut), strDestination, bConnect);
    }

private:
    static int ProcessThunk(jack_nframes_t nFrames, void* pArg)
    {
        static_cast<CJackMidiPort*>(pArg)->Process(nFrames);
        return 0;
    }
    static void ShutdownThunk(void* pArg) { static_cast<CJackMidiPort*>(pArg)->m_bDead = true; }

    // The real-time thread: no allocation, no lock, no I/O.
    void Process(jack_nframes_t nFrames)
    {
        jack_nframes_t nStart;
        jack_time_t nStartUs, nNextUs;
        float fPeriodUs;
        if (jack_get_cycle_times(m_pClient, &nStart, &nStartUs, &nNextUs, &fPeriodUs) != 0) {
            nStart = jack_last_frame_time(m_pClient);
            nStartUs = jack_frames_to_time(m_pClient, nStart);
            nNextUs = jack_frames_to_time(m_pClient, nStart + nFrames);
        }
        // JACK's microseconds against our nanoseconds, read side by side.
        const int64_t nOffsetNs = MidiClockNow() - (int64_t)jack_get_time() * 1000;
        const int64_t nStartNs = (int64_t)nStartUs * 1000 + nOffsetNs;
        const int64_t nSpanNs = nNextUs > nStartUs ? (int64_t)(nNextUs - nStartUs) * 1000 : 1;

        Receive(nFrames, nStart, nOffsetNs);

        void* pOutBuf = jack_port_get_buffer(m_pOut, nFrames);
        jack_midi_clear_buffer(pOutBuf);
        MidiMessage msg;
        while (m_nPending < kPendingMax && m_toSend.Pop(msg)) {
            if (msg.nSize == 0)
                m_nPending = 0;
            else
                m_pending[m_nPending++] = msg;
        }

        // The messages due before the cycle ends, in the order of their
        // times (equal times as they were sent), the rest kept.
        int nDue = 0, nKept = 0;
        for (int i = 0; i < m_nPending; i++) {
            const MidiMessage& m = m_pending[i];
            if (m.nTimeNs < nStartNs + nSpanNs && nDue < kCycleMax) {
                int j = nDue++;
                while (j > 0 && m_due[j - 1].nTimeNs > m.nTimeNs) {
                    m_due[j] = m_due[j - 1];
                    j--;
                }
                m_due[j] = m;
            } else {
                m_pending[nKept++] = m;
            }
        }
        m_nPending = nKept;
        for (int i = 0; i < nDue; i++) {
            int64_t nInto = m_due[i].nTimeNs - nStartNs;
            jack_nframes_t nAt = nInto <= 0 ? 0 : (jack_nframes_t)((__int128)nInto * nFrames / nSpanNs);
            if (nAt >= nFrames)
                nAt = nFrames - 1;
            jack_midi_event_write(pOutBuf, nAt, m_due[i].abData, m_due[i].nSize);
        }
    }

    void Receive(jack_nframes_t nFrames, jack_nframes_t nStart, int64_t nOffsetNs)
    {
        void* pInBuf = jack_port_get_buffer(m_pIn, nFrames);
        jack_nframes_t nCount = jack_midi_get_event_count(pInBuf);
        bool bAny = false;
        for (jack_nframes_t i = 0; i < nCount; i++) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, pInBuf, i) != 0 || ev.size == 0 || ev.size > 3)
                continue;
            int nSize = MidiMessageSize(ev.buffer[0]);
            if (nSize == 0 || (size_t)nSize > ev.size)
                continue;
            MidiMessage msg = {(int64_t)jack_frames_to_time(m_pClient, nStart + ev.time) * 1000 + nOffsetNs,
                               {ev.buffer[0], nSize > 1 ? ev.buffer[1] : (uint8_t)0, nSize > 2 ? ev.buffer[2] : (uint8_t)0},
                               (uint8_t)nSize};
            bAny |= m_received.Push(msg);
        }
        if (bAny)
            sem_post(&m_semIn);
    }

    void ReadLoop()
    {
        while (true) {
            while (sem_wait(&m_semIn) != 0) {
            }
            if (m_bQuit)
                return;
            MidiMessage msg;
            while (m_received.Pop(msg))
                Deliver(msg);
        }
    }

    // The names in a list JACK made; the list is freed.
    static std::vector<std::string> TakeNames(const char** ppNames)
    {
        std::vector<std::string> out;
        if (!ppNames)
            return out;
        for (const char** p = ppNames; *p; p++)
            out.push_back(*p);
        jack_free(ppNames);
        return out;
    }

    // The other programs' ports (ours left out).
    std::vector<std::string> Ports(unsigned long nFlags)
    {
        std::vector<std::string> out = TakeNames(jack_get_ports(m_pClient, nullptr, JACK_DEFAULT_MIDI_TYPE, nFlags));
        const std::string strOwn = GetClientName() + ":";
        out.erase(std::remove_if(out.begin(), out.end(), [&](const std::string& s) { return s.rfind(strOwn, 0) == 0; }),
                  out.end());
        return out;
    }
    std::vector<std::string> Connections(jack_port_t* pPort)
    {
        return TakeNames(jack_port_get_all_connections(m_pClient, pPort));
    }

    // The server has made the change when jack_connect returns, but the
    // graph this client reads its connections from follows a little later
    // (on a busy machine, tens of milliseconds): the change is awaited, for
    // at most half a second, so the list read next shows it.
    bool Connect(const std::string& strFrom, const std::string& strTo, bool bConnect)
    {
        int n = bConnect ? jack_connect(m_pClient, strFrom.c_str(), strTo.c_str())
                         : jack_disconnect(m_pClient, strFrom.c_str(), strTo.c_str());
        if (n != 0 && !(bConnect && n == EEXIST))
            return false;
        jack_port_t* pFrom = jack_port_by_name(m_pClient, strFrom.c_str());
        for (int i = 0; pFrom && i < 100 && (jack_port_connected_to(pFrom, strTo.c_str()) != 0) != bConnect; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pOut = nullptr;
    jack_port_t* m_pIn = nullptr;
    std::atomic<bool> m_bDead{false};
    std::atomic<bool> m_bQuit{false};
    CCommandQueue<MidiMessage, kRing> m_toSend;
    CCommandQueue<MidiMessage, kRing> m_received;
    MidiMessage m_pending[kPendingMax];
    int m_nPending = 0;
    MidiMessage m_due[kCycleMax];
    sem_t m_semIn;
    std::thread m_reader;
};

} // namespace

std::unique_ptr<CMidiPort> OpenJackMidiPort(const char* pszClient, std::string* pWhy)
{
    return CMidiPort::Opened(std::make_unique<CJackMidiPort>(), pszClient, pWhy);
}
