// A private JACK server with the dummy back end (no sound hardware needed)
// and a small client of the test's own, with one MIDI port each way, that
// records what reaches it with the time of its frame.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline int64_t MonotonicNowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

// jackd --no-realtime -S -n NAME -d dummy -r 48000 -p 64, found by the
// process's clients through JACK_DEFAULT_SERVER. Gone with the object.
class CPrivateJack
{
public:
    // JACK tests of all processes take their turn: servers that start side
    // by side on a busy machine were seen to hang, or to end at once. Every
    // server of the machine shares one metadata store in /dev/shm, so the
    // turn is taken on that folder, and test runs side by side (each with
    // a $TMPDIR of its own) take turns too; no lock file is left behind.
    // A server that does not answer within seconds is replaced.
    explicit CPrivateJack(int nPeriod = 64)
    {
        m_nLock = open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_nLock < 0) {
            const char* pszTmp = getenv("TMPDIR");
            std::string strLock = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/taktwerk-private-jack.lock";
            m_nLock = open(strLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        }
        if (m_nLock >= 0)
            flock(m_nLock, LOCK_EX);
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        for (int nTry = 0; nTry < 3 && !m_bUp; nTry++) {
            Spawn(nPeriod);
            setenv("JACK_DEFAULT_SERVER", m_strName.c_str(), 1);
            int64_t nGiveUp = MonotonicNowNs() + 8000000000LL;
            while (m_nPid > 0 && !m_bUp && MonotonicNowNs() < nGiveUp) {
                int nStatus;
                if (waitpid(m_nPid, &nStatus, WNOHANG) == m_nPid) {
                    m_nPid = -1;
                    break;
                }
                jack_client_t* p = jack_client_open("probe-up", JackNoStartServer, nullptr);
                if (p) {
                    jack_client_close(p);
                    m_bUp = true;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            if (!m_bUp)
                Kill();
        }
    }
    ~CPrivateJack()
    {
        Kill();
        unsetenv("JACK_DEFAULT_SERVER");
        if (m_nLock >= 0)
            close(m_nLock);
    }
    bool IsUp() const { return m_bUp; }
    const std::string& GetName() const { return m_strName; }

private:
    // A server killed while it made its metadata store leaves an empty
    // region file there, and every later server then hangs joining it.
    static void ClearBrokenMetadataStore()
    {
        std::string strDir = "/dev/shm/jack_db-" + std::to_string(getuid());
        bool bBroken = false;
        for (int i = 1; i <= 9; i++) {
            struct stat st;
            std::string strRegion = strDir + "/__db.00" + std::to_string(i);
            if (stat(strRegion.c_str(), &st) == 0 && st.st_size == 0)
                bBroken = true;
        }
        if (!bBroken)
            return;
        for (int i = 1; i <= 9; i++)
            unlink((strDir + "/__db.00" + std::to_string(i)).c_str());
        unlink((strDir + "/metadata.db").c_str());
        rmdir(strDir.c_str());
    }

    void Spawn(int nPeriod)
    {
        ClearBrokenMetadataStore();
        static std::atomic<int> s_nCount{0};
        m_strName = "tkw" + std::to_string(getpid()) + "_" + std::to_string(s_nCount++);
        std::string strPeriod = std::to_string(nPeriod);
        // Synchronous (-S): a cycle waits for every client, so a test client
        // held up on a busy machine gets late messages instead of none.
        const char* argv[] = {"jackd", "--no-realtime", "-S", "-n", m_strName.c_str(), "-d", "dummy", "-r", "48000",
                              "-p", strPeriod.c_str(), nullptr};
        // The server ends with the test that started it, even a killed one.
        m_nPid = fork();
        if (m_nPid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            int nNull = open("/dev/null", O_WRONLY);
            dup2(nNull, 1);
            dup2(nNull, 2);
            execvp("jackd", (char* const*)argv);
            _exit(127);
        }
    }
    void Kill()
    {
        if (m_nPid <= 0)
            return;
        kill(m_nPid, SIGTERM);
        int nStatus;
        for (int i = 0; i < 200 && waitpid(m_nPid, &nStatus, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(m_nPid, &nStatus, WNOHANG) == 0) {
            kill(m_nPid, SIGKILL);
            waitpid(m_nPid, &nStatus, 0);
        }
        m_nPid = -1;
    }

    std::string m_strName;
    pid_t m_nPid = -1;
    bool m_bUp = false;
    int m_nLock = -1;
};

struct ProbeEvent
{
    int64_t nTimeNs; // the frame it came at, on CLOCK_MONOTONIC
    std::vector<uint8_t> bytes;
};

// The test's own client "probe" with "probe:in" and "probe:out".
class CJackProbe
{
public:
    explicit CJackProbe(const char* pszName = "probe")
    {
        m_pClient = jack_client_open(pszName, JackNoStartServer, nullptr);
        if (!m_pClient)
            return;
        m_pIn = jack_port_register(m_pClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_pOut = jack_port_register(m_pClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_pClient, &CJackProbe::Process, this);
        jack_activate(m_pClient);
    }
    ~CJackProbe()
    {
        if (m_pClient) {
            jack_deactivate(m_pClient);
            jack_client_close(m_pClient);
        }
    }
    bool IsOpen() const { return m_pClient && m_pIn && m_pOut; }
    jack_client_t* Client() const { return m_pClient; }
    std::string InName() const { return jack_port_name(m_pIn); }
    std::string OutName() const { return jack_port_name(m_pOut); }
    // Returns once the server's graph has the connection, so that what is
    // sent next goes through it.
    bool Connect(const std::string& strFrom, const std::string& strTo)
    {
        int nError = jack_connect(m_pClient, strFrom.c_str(), strTo.c_str());
        if (nError != 0 && nError != EEXIST)
            return false;
        for (int i = 0; i < 200 && !IsConnected(strFrom, strTo); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return IsConnected(strFrom, strTo);
    }
    bool IsConnected(const std::string& strFrom, const std::string& strTo)
    {
        jack_port_t* pFrom = jack_port_by_name(m_pClient, strFrom.c_str());
        const char** ppTo = pFrom ? jack_port_get_all_connections(m_pClient, pFrom) : nullptr;
        bool bFound = false;
        for (int i = 0; ppTo && ppTo[i]; i++)
            bFound = bFound || strTo == ppTo[i];
        jack_free(ppTo);
        return bFound;
    }
    std::vector<ProbeEvent> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    // Sent at the start of the next cycle; returns when it went, on
    // CLOCK_MONOTONIC (the frame it was written at).
    int64_t SendNow(std::vector<uint8_t> bytes)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_toSend = std::move(bytes);
            m_nSentNs = 0;
        }
        for (int i = 0; i < 400; i++) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_nSentNs)
                    return m_nSentNs;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }

private:
    // A test client: a lock here is fine, nothing real-time waits on it.
    static int Process(jack_nframes_t nFrames, void* pArg)
    {
        auto* pThis = static_cast<CJackProbe*>(pArg);
        jack_nframes_t nStart;
        jack_time_t nStartUs, nNextUs;
        float fPeriod;
        jack_get_cycle_times(pThis->m_pClient, &nStart, &nStartUs, &nNextUs, &fPeriod);
        int64_t nOffset = MonotonicNowNs() - (int64_t)jack_get_time() * 1000;
        void* pIn = jack_port_get_buffer(pThis->m_pIn, nFrames);
        void* pOut = jack_port_get_buffer(pThis->m_pOut, nFrames);
        jack_midi_clear_buffer(pOut);
        std::lock_guard<std::mutex> lock(pThis->m_mutex);
        jack_nframes_t n = jack_midi_get_event_count(pIn);
        for (jack_nframes_t i = 0; i < n; i++) {
            jack_midi_event_t ev;
            if (jack_midi_event_get(&ev, pIn, i) == 0)
                pThis->m_events.push_back(
                    {(int64_t)jack_frames_to_time(pThis->m_pClient, nStart + ev.time) * 1000 + nOffset,
                     std::vector<uint8_t>(ev.buffer, ev.buffer + ev.size)});
        }
        if (!pThis->m_toSend.empty() && !pThis->m_nSentNs) {
            jack_midi_event_write(pOut, 0, pThis->m_toSend.data(), pThis->m_toSend.size());
            pThis->m_toSend.clear();
            pThis->m_nSentNs = (int64_t)nStartUs * 1000 + nOffset;
        }
        return 0;
    }

    jack_client_t* m_pClient = nullptr;
    jack_port_t* m_pIn = nullptr;
    jack_port_t* m_pOut = nullptr;
    std::mutex m_mutex;
    std::vector<ProbeEvent> m_events;
    std::vector<uint8_t> m_toSend;
    int64_t m_nSentNs = 0;
};

} // namespace testsupport
