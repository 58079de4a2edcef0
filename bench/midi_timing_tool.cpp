// MIDI timing on a private JACK server (dummy back end, 48 kHz, 64-frame
// periods), against a client of the tool's own: how far each note lands
// from its due time (p50, p99, max, and the jitter of the spacing), at idle
// and with every core kept busy; the tempo the clock gives; and how long a
// note that comes in takes to reach the program.
//
//   midi_timing_tool [notes]
#include "JackRig.h"
#include "midi/MidiPort.h"
#include "midi/MidiTransport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

struct Figures
{
    double p50, p99, max, jitter; // microseconds
};

Figures Summarize(std::vector<double> v, const std::vector<double>& spacingErr)
{
    std::sort(v.begin(), v.end());
    double fSq = 0;
    for (double d : spacingErr)
        fSq += d * d;
    return {v[v.size() / 2], v[v.size() * 99 / 100], v.back(), std::sqrt(fSq / std::max<size_t>(1, spacingErr.size()))};
}

// Notes every nGapNs, each handed over 30 to 50 ms ahead as the
// sequencer's ticks hand them.
Figures MeasureOut(CMidiPort& port, CJackProbe& probe, int nNotes)
{
    const int64_t nGap = 4170000; // not a whole number of periods
    probe.Clear();
    const int64_t nStart = MidiClockNow() + 100000000;
    int nSent = 0;
    while (nSent < nNotes) {
        int64_t nHorizon = MidiClockNow() + 50000000;
        while (nSent < nNotes && nStart + nSent * nGap < nHorizon) {
            port.Send(nStart + nSent * nGap, 0x99, 36, 100);
            nSent++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto events = probe.Events();
    std::vector<double> offsets, spacing;
    for (size_t i = 0; i < events.size() && i < (size_t)nNotes; i++) {
        offsets.push_back(std::fabs((double)(events[i].nTimeNs - (nStart + (int64_t)i * nGap))) / 1000.0);
        if (i > 0)
            spacing.push_back((double)(events[i].nTimeNs - events[i - 1].nTimeNs - nGap) / 1000.0);
    }
    if (events.size() != (size_t)nNotes)
        std::printf("  (%zu of %d notes arrived)\n", events.size(), nNotes);
    return Summarize(offsets, spacing);
}

} // namespace

int main(int argc, char** argv)
{
    int nNotes = argc > 1 ? std::atoi(argv[1]) : 1000;
    setenv("TAKTWERK_ALSA_SEQ_DEVICE", "/nonexistent/seq", 1);
    CPrivateJack jack;
    if (!jack.IsUp()) {
        std::fprintf(stderr, "jackd did not start\n");
        return 1;
    }
    std::string strWhy;
    auto pPort = CMidiPort::Open(MIDI_API_JACK, &strWhy);
    if (!pPort) {
        std::fprintf(stderr, "%s\n", strWhy.c_str());
        return 1;
    }
    CJackProbe probe;
    probe.Connect(pPort->GetOutPortName(), probe.InName());

    std::printf("note arrival against due time, %d notes, microseconds\n", nNotes);
    std::printf("%-8s %8s %8s %8s %8s\n", "", "p50", "p99", "max", "jitter");
    Figures idle = MeasureOut(*pPort, probe, nNotes);
    std::printf("%-8s %8.1f %8.1f %8.1f %8.1f\n", "idle", idle.p50, idle.p99, idle.max, idle.jitter);
    std::atomic<bool> bStop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::thread::hardware_concurrency(); i++)
        busy.emplace_back([&] {
            volatile uint64_t n = 0;
            while (!bStop.load(std::memory_order_relaxed))
                n = n + 1;
        });
    Figures loaded = MeasureOut(*pPort, probe, nNotes);
    bStop = true;
    for (auto& t : busy)
        t.join();
    std::printf("%-8s %8.1f %8.1f %8.1f %8.1f   (%u busy threads)\n", "loaded", loaded.p50, loaded.p99, loaded.max,
                loaded.jitter, std::thread::hardware_concurrency());

    // The clock at 120 BPM in sixteenths, for 8 s.
    probe.Clear();
    CMidiTransport transport;
    transport.SetPort(pPort.get());
    const int64_t nStep = 125000000, nT0 = MidiClockNow() + 60000000;
    for (int s = 0; s < 64; s++) {
        while (MidiClockNow() < nT0 + s * nStep - 40000000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        transport.Step(nT0 + s * nStep, nStep, 6, s == 0, nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<int64_t> clocks;
    for (auto& e : probe.Events())
        if (e.bytes[0] == 0xF8)
            clocks.push_back(e.nTimeNs);
    if (clocks.size() >= 48) {
        double fWhole = 60e9 * ((double)clocks.size() - 1) / 24 / (double)(clocks.back() - clocks.front());
        double fWorst = 0;
        for (size_t q = 24; q < clocks.size(); q += 24)
            fWorst = std::max(fWorst, std::fabs(60e9 / (double)(clocks[q] - clocks[q - 24]) - 120.0));
        std::printf("clock: %zu clocks, tempo %.4f BPM over the run (120 asked), worst single beat off by %.4f BPM\n",
                    clocks.size(), fWhole, fWorst);
    }

    // MIDI in: from the frame a note came at to the program's handler.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<double> inLatency;
    pPort->SetInputHandler([&](const MidiMessage& msg) {
        std::lock_guard<std::mutex> lock(mutex);
        inLatency.push_back((double)(MidiClockNow() - msg.nTimeNs) / 1000.0);
        cv.notify_all();
    });
    CJackProbe keys("keys");
    keys.Connect(keys.OutName(), pPort->GetInPortName());
    for (int i = 0; i < 200; i++) {
        keys.SendNow({0x99, 38, 100});
        std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(mutex);
    if (!inLatency.empty()) {
        Figures in = Summarize(inLatency, {});
        std::printf("in: %zu notes, frame to handler p50 %.1f us, p99 %.1f us, max %.1f us\n", inLatency.size(), in.p50,
                    in.p99, in.max);
    }
    return 0;
}
