// The MIDI client on a private JACK server, against a client of the test's
// own: port names, notes at their times, the clock, MIDI in, connections,
// and the fallback when there is neither sequencer nor server.
#include "JackRig.h"
#include "midi/MidiPort.h"
#include "midi/MidiTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>

using namespace testsupport;

namespace {

// Under ThreadSanitizer every thread runs several times slower: there the
// messages, their order and the threads' hand-overs are checked, their
// times only in the plain build.
#ifdef TAKTWERK_TSAN_BUILD
const bool kCheckTimes = false;
#else
const bool kCheckTimes = true;
#endif

class MidiJackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No sequencer here even on a machine that has one: the JACK path.
        setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/nonexistent/seq", 1);
        m_pJack = std::make_unique<CPrivateJack>();
        ASSERT_TRUE(m_pJack->IsUp()) << "jackd did not start";
        std::string strWhy;
        m_pPort = CMidiPort::Open(MIDI_API_AUTO, &strWhy);
        ASSERT_TRUE(m_pPort) << strWhy;
        m_pProbe = std::make_unique<CJackProbe>();
        ASSERT_TRUE(m_pProbe->IsOpen());
        ASSERT_TRUE(m_pProbe->Connect(m_pPort->GetOutPortName(), m_pProbe->InName()));
    }
    void TearDown() override
    {
        m_pProbe.reset();
        m_pPort.reset();
        m_pJack.reset();
        unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
    }
    std::vector<ProbeEvent> WaitFor(size_t nCount, int nMs = 3000)
    {
        for (int i = 0; i < nMs / 5; i++) {
            auto events = m_pProbe->Events();
            if (events.size() >= nCount)
                return events;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_pProbe->Events();
    }

    std::unique_ptr<CPrivateJack> m_pJack;
    std::unique_ptr<CMidiPort> m_pPort;
    std::unique_ptr<CJackProbe> m_pProbe;
};

TEST_F(MidiJackTest, OneClientWithAnOutAndAnInPort)
{
    EXPECT_EQ(m_pPort->GetApi(), MIDI_API_JACK);
    EXPECT_EQ(m_pPort->GetClientName(), "TAKTwerk");
    EXPECT_EQ(m_pPort->GetOutPortName(), "TAKTwerk:out");
    EXPECT_EQ(m_pPort->GetInPortName(), "TAKTwerk:in");
    const char** ppPorts = jack_get_ports(m_pProbe->Client(), "TAKTwerk:", JACK_DEFAULT_MIDI_TYPE, 0);
    ASSERT_TRUE(ppPorts);
    std::vector<std::string> names;
    for (const char** p = ppPorts; *p; p++)
        names.push_back(*p);
    jack_free(ppPorts);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TAKTwerk:in", "TAKTwerk:out"}));
}

// Notes handed over ahead arrive at the frame of their due time.
TEST_F(MidiJackTest, NotesArriveAtTheirDueTime)
{
    const int nNotes = 100;
    const int64_t nStart = MidiClockNow() + 50000000, nGap = 7300000; // off the period on purpose
    for (int i = 0; i < nNotes; i++)
        m_pPort->Send(nStart + i * nGap, 0x99, (uint8_t)(36 + i % 10), (uint8_t)(1 + i));
    auto events = WaitFor(nNotes);
    ASSERT_EQ(events.size(), (size_t)nNotes);
    std::vector<int64_t> offsets;
    for (int i = 0; i < nNotes; i++) {
        EXPECT_EQ(events[i].bytes, (std::vector<uint8_t>{0x99, (uint8_t)(36 + i % 10), (uint8_t)(1 + i)}));
        offsets.push_back(std::llabs(events[i].nTimeNs - (nStart + i * nGap)));

    }
    // The figures at p99 are the benchmark's; here the bulk is on time.
    std::sort(offsets.begin(), offsets.end());
    if (kCheckTimes) {
        EXPECT_LT(offsets[nNotes / 2], 1500000) << "median offset " << offsets[nNotes / 2] << " ns";
    }
}

// A message due before now goes at once, and equal times keep their order.
TEST_F(MidiJackTest, LateMessagesGoAtOnceInOrder)
{
    int64_t nPast = MidiClockNow() - 1000000000;
    m_pPort->Send(nPast, 0xF2, 0, 0);
    m_pPort->Send(nPast, 0xFA);
    m_pPort->Send(nPast, 0xF8);
    auto events = WaitFor(3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{0xF2, 0, 0}));
    EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{0xFA}));
    EXPECT_EQ(events[2].bytes, (std::vector<uint8_t>{0xF8}));
    if (kCheckTimes) {
        EXPECT_LT(events[0].nTimeNs - MidiClockNow(), 5000000);
    }
}

// A run of steps: Song Position 0 and Start, 24 clocks to the quarter at
// the tempo, the notes with their velocities and their ends; Stop drops
// what was queued and sends Stop.
TEST_F(MidiJackTest, TransportSendsNotesClockStartAndStop)
{
    CMidiTransport transport;
    transport.SetPort(m_pPort.get());
    const int64_t nStep = 125000000; // sixteenths at 120 BPM
    const int64_t nStart = MidiClockNow() + 40000000;
    MidiHit kick = {36, 100}, hat = {42, 60};
    for (int s = 0; s < 8; s++) {
        MidiHit hits[2] = {kick, hat};
        transport.Step(nStart + s * nStep, nStep, 6, s == 0, s % 2 ? hits + 1 : hits, s % 2 ? 1 : 2);
    }
    auto events = WaitFor(2 + 48 + 12 * 2, 3000);
    std::vector<ProbeEvent> clocks, notesOn, notesOff;
    for (auto& e : events) {
        if (e.bytes[0] == 0xF8)
            clocks.push_back(e);
        else if (e.bytes[0] == 0x99)
            notesOn.push_back(e);
        else if (e.bytes[0] == 0x89)
            notesOff.push_back(e);
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{0xF2, 0, 0}));
    EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{0xFA}));
    ASSERT_EQ(clocks.size(), 48u);
    // 120 BPM: a quarter (24 clocks) in 0.5 s, the spacing taken as the
    // line that fits all clocks.
    double fSumI = 0, fSumT = 0, fSumII = 0, fSumIT = 0;
    for (size_t i = 0; i < clocks.size(); i++) {
        double t = (double)(clocks[i].nTimeNs - nStart);
        fSumI += (double)i, fSumT += t, fSumII += (double)i * (double)i, fSumIT += (double)i * t;
    }
    double n = (double)clocks.size();
    double fSlope = (n * fSumIT - fSumI * fSumT) / (n * fSumII - fSumI * fSumI);
    int nOff = 0;
    for (size_t i = 0; i < clocks.size(); i++)
        nOff += std::fabs((double)(clocks[i].nTimeNs - nStart) - (double)i * nStep / 6) > 1500000;
    if (kCheckTimes) {
        EXPECT_NEAR(60e9 / (fSlope * 24), 120.0, 0.1);
        EXPECT_LE(nOff, 2) << "clocks more than 1.5 ms off their time";
    }
    ASSERT_EQ(notesOn.size(), 12u);
    EXPECT_EQ(notesOn[0].bytes, (std::vector<uint8_t>{0x99, 36, 100}));
    EXPECT_EQ(notesOn[1].bytes, (std::vector<uint8_t>{0x99, 42, 60}));
    EXPECT_EQ(notesOn[2].bytes, (std::vector<uint8_t>{0x99, 42, 60}));
    if (kCheckTimes) {
        EXPECT_NEAR((double)(notesOn[2].nTimeNs - nStart), (double)nStep, 1500000);
    }
    EXPECT_EQ(notesOff.size(), 12u);

    m_pProbe->Clear();
    const int64_t nAgain = MidiClockNow() + 300000000;
    transport.Step(nAgain, nStep, 6, false, &kick, 1);
    transport.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    events = m_pProbe->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().bytes, (std::vector<uint8_t>{0xFC}));
    for (auto& e : events)
        EXPECT_NE(e.bytes[0], 0x99) << "a note of the stopped run came";
}

TEST_F(MidiJackTest, ClockOffSendsNotesOnly)
{
    CMidiTransport transport;
    transport.SetPort(m_pPort.get());
    transport.SetClockOut(false);
    MidiHit kick = {36, 100};
    transport.Step(MidiClockNow() + 20000000, 100000000, 6, true, &kick, 1);
    auto events = WaitFor(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    events = m_pProbe->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes[0], 0x99);
    EXPECT_EQ(events[1].bytes[0], 0x89);
}

// What comes in reaches the handler, with the time of its frame.
TEST_F(MidiJackTest, InputReachesTheHandler)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<MidiMessage> got;
    int64_t nHandledNs = 0;
    m_pPort->SetInputHandler([&](const MidiMessage& msg) {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(msg);
        nHandledNs = MidiClockNow();
        cv.notify_all();
    });
    CJackProbe keys("keys");
    ASSERT_TRUE(keys.IsOpen());
    ASSERT_TRUE(keys.Connect(keys.OutName(), m_pPort->GetInPortName()));
    int64_t nSent = keys.SendNow({0x90, 38, 90});
    ASSERT_NE(nSent, 0);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(2), [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].nSize, 3);
    EXPECT_EQ(got[0].abData[0], 0x90);
    EXPECT_EQ(got[0].abData[1], 38);
    EXPECT_EQ(got[0].abData[2], 90);
    EXPECT_NEAR((double)got[0].nTimeNs, (double)nSent, 100000.0);
    // Handed on within a cycle or two of the frame it came at.
    if (kCheckTimes) {
        EXPECT_LT(nHandledNs - got[0].nTimeNs, 20000000);
    }
}

TEST_F(MidiJackTest, ListsAndConnectsOtherPrograms)
{
    CJackProbe keys("keys");
    ASSERT_TRUE(keys.IsOpen());
    auto sources = m_pPort->ListSources();
    auto dests = m_pPort->ListDestinations();
    EXPECT_NE(std::find(sources.begin(), sources.end(), "keys:out"), sources.end());
    EXPECT_NE(std::find(dests.begin(), dests.end(), "keys:in"), dests.end());
    EXPECT_EQ(std::find(sources.begin(), sources.end(), "TAKTwerk:out"), sources.end()) << "our own port listed";
    EXPECT_TRUE(m_pPort->ConnectInput("keys:out", true));
    EXPECT_TRUE(m_pPort->ConnectOutput("keys:in", true));
    EXPECT_EQ(m_pPort->GetInputConnections(), (std::vector<std::string>{"keys:out"}));
    auto outs = m_pPort->GetOutputConnections();
    EXPECT_NE(std::find(outs.begin(), outs.end(), "keys:in"), outs.end());
    EXPECT_TRUE(m_pPort->ConnectInput("keys:out", false));
    EXPECT_TRUE(m_pPort->GetInputConnections().empty());
    EXPECT_FALSE(m_pPort->ConnectInput("nobody:out", true));
}

// A second copy of the program gets a name of its own from the server.
TEST_F(MidiJackTest, SecondClientGetsItsOwnName)
{
    std::string strWhy;
    auto pSecond = CMidiPort::Open(MIDI_API_JACK, &strWhy);
    ASSERT_TRUE(pSecond) << strWhy;
    EXPECT_NE(pSecond->GetClientName(), "TAKTwerk");
    EXPECT_EQ(pSecond->GetOutPortName(), pSecond->GetClientName() + ":out");
}

} // namespace

// Neither a sequencer nor a server: no port, and a reason that names both.
TEST(MidiFallbackTest, NeitherSequencerNorServer)
{
    setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/nonexistent/seq", 1);
    setenv("JACK_DEFAULT_SERVER", "tkw-no-such-server", 1);
    struct Case
    {
        MidiApi nApi;
        const char* pszWhy;
    } cases[] = {
        {MIDI_API_AUTO, "no ALSA sequencer (/nonexistent/seq). No JACK server"},
        {MIDI_API_ALSA, "no ALSA sequencer (/nonexistent/seq)."},
        {MIDI_API_JACK, "No JACK server is running."},
        {MIDI_API_NONE, "switched off"},
    };
    for (const Case& c : cases) {
        std::string strWhy;
        EXPECT_FALSE(CMidiPort::Open(c.nApi, &strWhy)) << c.nApi;
        EXPECT_NE(strWhy.find(c.pszWhy), std::string::npos) << c.nApi << ": " << strWhy;
    }
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
}

// A device node that is there but no sequencer behind it: the library's
// open fails, and the program goes on to JACK (here: to none).
TEST(MidiFallbackTest, ASequencerThatWillNotOpen)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/dev/null", 1);
    setenv("JACK_DEFAULT_SERVER", "tkw-no-such-server", 1);
    std::string strWhy;
    EXPECT_FALSE(OpenAlsaMidiPort(MIDI_CLIENT_NAME, &strWhy));
    EXPECT_EQ(strWhy, "The ALSA sequencer could not be opened.");
    EXPECT_FALSE(CMidiPort::Open(MIDI_API_AUTO, &strWhy));
    EXPECT_NE(strWhy.find("No JACK server"), std::string::npos) << strWhy;
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("TAKTWERK_ALSA_SEQ_DEVICE");
}

// Both back ends name the ports after the client, as a patchbay shows them.
TEST(MidiFallbackTest, PortNamesFollowTheClientsName)
{
    struct CNamed : CMidiPort
    {
        using CMidiPort::Send;
        std::string strName;
        MidiApi GetApi() const override { return MIDI_API_ALSA; }
        std::string GetClientName() const override { return strName; }
        bool Send(const MidiMessage&) override { return false; }
        void CancelPending() override {}
        int64_t GetSendLeadNs() const override { return 0; }
        std::vector<std::string> ListSources() override { return {}; }
        std::vector<std::string> ListDestinations() override { return {}; }
        std::vector<std::string> GetInputConnections() override { return {}; }
        std::vector<std::string> GetOutputConnections() override { return {}; }
        bool ConnectInput(const std::string&, bool) override { return false; }
        bool ConnectOutput(const std::string&, bool) override { return false; }
        bool OpenClient(const char*, std::string*) override { return true; }
    } port;
    for (const char* psz : {"TAKTwerk", "TAKTwerk-01"}) {
        port.strName = psz;
        EXPECT_EQ(port.GetOutPortName(), std::string(psz) + ":out");
        EXPECT_EQ(port.GetInPortName(), std::string(psz) + ":in");
    }
    EXPECT_FALSE(port.Send(0, 0xF0)) << "system exclusive is not sent";
}

TEST(MidiFallbackTest, MessageSizes)
{
    struct
    {
        uint8_t b;
        int n;
    } cases[] = {{0x00, 0}, {0x7F, 0}, {0x90, 3}, {0x80, 3}, {0xC0, 2}, {0xD5, 2}, {0xE0, 3}, {0xF0, 0},
                 {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF7, 0}, {0xF8, 1}, {0xFA, 1}, {0xFC, 1}, {0xFE, 1}};
    for (auto& c : cases)
        EXPECT_EQ(MidiMessageSize(c.b), c.n) << (int)c.b;
}
