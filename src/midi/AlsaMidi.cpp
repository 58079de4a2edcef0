// The ALSA sequencer back end. Messages are scheduled on a queue of the
// client's own in real time, the queue's clock set against the monotonic
// one when it starts, so the sequencer sends each at its time.
#include "midi/MidiPort.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <unistd.h>

const char* AlsaSequencerDevice()
{
    const char* psz = getenv("TAKTWERK_ALSA_SEQ_DEVICE");
    return psz && *psz ? psz : "/dev/snd/seq";
}

namespace {

class CAlsaMidiPort : public CMidiPort
{
public:
    ~CAlsaMidiPort() override
    {
        if (m_nWake[1] >= 0) {
            char c = 0;
            (void)!write(m_nWake[1], &c, 1);
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_pCoder)
            snd_midi_event_free(m_pCoder);
        if (m_pSeq)
            snd_seq_close(m_pSeq);
        for (int fd : m_nWake)
            if (fd >= 0)
                close(fd);
    }

    bool OpenClient(const char* pszClient, std::string* pWhy) override
    {
        // Without the device the library would only say so less clearly.
        if (access(AlsaSequencerDevice(), R_OK | W_OK) != 0) {
            *pWhy = std::string("There is no ALSA sequencer (") + AlsaSequencerDevice() + ").";
            return false;
        }
        if (snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            m_pSeq = nullptr;
            *pWhy = "The ALSA sequencer could not be opened.";
            return false;
        }
        snd_seq_set_client_name(m_pSeq, pszClient);
        m_nOut = snd_seq_create_simple_port(m_pSeq, MIDI_OUT_PORT_NAME, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        m_nIn = snd_seq_create_simple_port(m_pSeq, MIDI_IN_PORT_NAME, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        m_nQueue = snd_seq_alloc_named_queue(m_pSeq, pszClient);
        if (m_nOut < 0 || m_nIn < 0 || m_nQueue < 0 || snd_midi_event_new(16, &m_pCoder) < 0 || pipe(m_nWake) != 0) {
            *pWhy = "The ALSA sequencer refused TAKTwerk's MIDI ports.";
            return false;
        }
        snd_midi_event_no_status(m_pCoder, 1);
        snd_seq_start_queue(m_pSeq, m_nQueue, nullptr);
        snd_seq_drain_output(m_pSeq);
        m_nQueueZeroNs = MidiClockNow();
        m_reader = std::thread([this] { ReadLoop(); });
        return true;
    }

    MidiApi GetApi() const override { return MIDI_API_ALSA; }
    std::string GetClientName() const override
    {
        snd_seq_client_info_t* pInfo;
        snd_seq_client_info_alloca(&pInfo);
        if (snd_seq_get_client_info(m_pSeq, pInfo) < 0)
            return MIDI_CLIENT_NAME;
        return snd_seq_client_info_get_name(pInfo);
    }

    bool Send(const MidiMessage& msg) override
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_midi_event_reset_encode(m_pCoder);
        if (snd_midi_event_encode(m_pCoder, msg.abData, msg.nSize, &ev) <= 0 || ev.type == SND_SEQ_EVENT_NONE)
            return false;
        snd_seq_ev_set_source(&ev, m_nOut);
        snd_seq_ev_set_subs(&ev);
        int64_t nAt = msg.nTimeNs - m_nQueueZeroNs;
        if (nAt < 0)
            nAt = 0;
        snd_seq_real_time_t rt = {(unsigned)(nAt / 1000000000), (unsigned)(nAt % 1000000000)};
        snd_seq_ev_schedule_real(&ev, m_nQueue, 0, &rt);
        return snd_seq_event_output_direct(m_pSeq, &ev) >= 0;
    }
    void CancelPending() override
    {
        snd_seq_remove_events_t* pRemove;
        snd_seq_remove_events_alloca(&pRemove);
        snd_seq_remove_events_set_queue(pRemove, m_nQueue);
        snd_seq_remove_events_set_condition(pRemove, SND_SEQ_REMOVE_OUTPUT);
        snd_seq_remove_events(m_pSeq, pRemove);
    }
    int64_t GetSendLeadNs() const override { return 1000000; }

    std::vector<std::string> ListSources() override
    {
        return Ports(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    }
    std::vector<std::string> ListDestinations() override
    {
        return Ports(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    }
    std::vector<std::string> GetInputConnections() override { return Connections(m_nIn, SND_SEQ_QUERY_SUBS_WRITE); }
    std::vector<std::string> GetOutputConnections() override { return Connections(m_nOut, SND_SEQ_QUERY_SUBS_READ); }
    bool ConnectInput(const std::string& strSource, bool bConnect) override
    {
        return Subscribe(strSource, true, bConnect);
    }
    bool ConnectOutput(const std::string& strDestination, bool bConnect) override
    {
        return Subscribe(strDestination, false, bConnect);
    }

private:
    // Connects the named port to our input (bInput) or our output to it.
    bool Subscribe(const std::string& strOther, bool bInput, bool bConnect)
    {
        snd_seq_addr_t addr;
        if (snd_seq_parse_address(m_pSeq, &addr, strOther.c_str()) < 0)
            return false;
        int n;
        if (bInput)
            n = bConnect ? snd_seq_connect_from(m_pSeq, m_nIn, addr.client, addr.port)
                         : snd_seq_disconnect_from(m_pSeq, m_nIn, addr.client, addr.port);
        else
            n = bConnect ? snd_seq_connect_to(m_pSeq, m_nOut, addr.client, addr.port)
                         : snd_seq_disconnect_to(m_pSeq, m_nOut, addr.client, addr.port);
        return n >= 0;
    }

    std::string NameOf(int nClient, int nPort)
    {
        snd_seq_client_info_t* pClient;
        snd_seq_port_info_t* pPort;
        snd_seq_client_info_alloca(&pClient);
        snd_seq_port_info_alloca(&pPort);
        if (snd_seq_get_any_client_info(m_pSeq, nClient, pClient) < 0 ||
            snd_seq_get_any_port_info(m_pSeq, nClient, nPort, pPort) < 0)
            return std::to_string(nClient) + ":" + std::to_string(nPort);
        return std::string(snd_seq_client_info_get_name(pClient)) + ":" + snd_seq_port_info_get_name(pPort);
    }

    std::vector<std::string> Ports(unsigned nCaps)
    {
        std::vector<std::string> out;
        snd_seq_client_info_t* pClient;
        snd_seq_port_info_t* pPort;
        snd_seq_client_info_alloca(&pClient);
        snd_seq_port_info_alloca(&pPort);
        int nSelf = snd_seq_client_id(m_pSeq);
        snd_seq_client_info_set_client(pClient, -1);
        while (snd_seq_query_next_client(m_pSeq, pClient) >= 0) {
            int nClient = snd_seq_client_info_get_client(pClient);
            if (nClient == nSelf || nClient == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(pPort, nClient);
            snd_seq_port_info_set_port(pPort, -1);
            while (snd_seq_query_next_port(m_pSeq, pPort) >= 0)
                if ((snd_seq_port_info_get_capability(pPort) & nCaps) == nCaps)
                    out.push_back(std::string(snd_seq_client_info_get_name(pClient)) + ":" +
                                  snd_seq_port_info_get_name(pPort));
        }
        return out;
    }

    std::vector<std::string> Connections(int nPort, snd_seq_query_subs_type_t nType)
    {
        std::vector<std::string> out;
        snd_seq_query_subscribe_t* pSubs;
        snd_seq_query_subscribe_alloca(&pSubs);
        snd_seq_addr_t root = {(unsigned char)snd_seq_client_id(m_pSeq), (unsigned char)nPort};
        snd_seq_query_subscribe_set_root(pSubs, &root);
        snd_seq_query_subscribe_set_type(pSubs, nType);
        snd_seq_query_subscribe_set_index(pSubs, 0);
        while (snd_seq_query_port_subscribers(m_pSeq, pSubs) >= 0) {
            const snd_seq_addr_t* pAddr = snd_seq_query_subscribe_get_addr(pSubs);
            out.push_back(NameOf(pAddr->client, pAddr->port));
            snd_seq_query_subscribe_set_index(pSubs, snd_seq_query_subscribe_get_index(pSubs) + 1);
        }
        return out;
    }

    void ReadLoop()
    {
        int nFds = snd_seq_poll_descriptors_count(m_pSeq, POLLIN);
        std::vector<pollfd> fds((size_t)nFds + 1);
        snd_seq_poll_descriptors(m_pSeq, fds.data(), (unsigned)nFds, POLLIN);
        fds[(size_t)nFds] = {m_nWake[0], POLLIN, 0};
        snd_midi_event_t* pDecoder = nullptr;
        if (snd_midi_event_new(16, &pDecoder) < 0)
            return;
        snd_midi_event_no_status(pDecoder, 1);
        while (poll(fds.data(), fds.size(), -1) >= 0 && !(fds[(size_t)nFds].revents & POLLIN)) {
            snd_seq_event_t* pEv = nullptr;
            while (snd_seq_event_input(m_pSeq, &pEv) >= 0 && pEv) {
                MidiMessage msg = {MidiClockNow(), {0, 0, 0}, 0};
                long n = snd_midi_event_decode(pDecoder, msg.abData, sizeof msg.abData, pEv);
                if (n > 0 && MidiMessageSize(msg.abData[0]) == n) {
                    msg.nSize = (uint8_t)n;
                    Deliver(msg);
                }
            }
        }
        snd_midi_event_free(pDecoder);
    }

    snd_seq_t* m_pSeq = nullptr;
    snd_midi_event_t* m_pCoder = nullptr;
    int m_nOut = -1, m_nIn = -1, m_nQueue = -1;
    int m_nWake[2] = {-1, -1};
    int64_t m_nQueueZeroNs = 0;
    std::thread m_reader;
};

} // namespace

std::unique_ptr<CMidiPort> OpenAlsaMidiPort(const char* pszClient, std::string* pWhy)
{
    return CMidiPort::Opened(std::make_unique<CAlsaMidiPort>(), pszClient, pWhy);
}
