// Streamed samples on the offline device: the one-second ring, its top-ups,
// padding, looping, the end rule, and that a stream sounds like the same
// sample played whole.
#include "EngineTestSupport.h"
#include "platform/dsound/SoundDevice.h"
#include "RiffBytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

using namespace enginetest;
using namespace wavetest;

namespace {

// A 16-bit mono signal that is never zero, so its first sample shows where
// it starts in the output.
std::vector<short> Signal(int nFrames)
{
    std::vector<short> v(nFrames);
    for (int i = 0; i < nFrames; i++)
        v[i] = (short)(3000 * std::sin(i * 0.05) + 1000 + (i % 97));
    return v;
}

Bytes Image(WORD wChannels, DWORD dwRate, WORD wBits, const Bytes& data)
{
    return Riff("WAVE", Cat({FmtPcm(wChannels, dwRate, wBits), Chunk("data", data)}));
}

Bytes Mono16(const std::vector<short>& v)
{
    Bytes b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

class StreamTest : public EngineTest
{
protected:
    // Loads an image as a streamed sample into handle n; the image stays
    // alive as long as the test.
    void LoadStream(int n, const Bytes& image)
    {
        m_images.push_back(image);
        ASSERT_EQ(m_pEngine->LoadSampleData(n, TRUE, nullptr, m_images.back().data(), (DWORD)m_images.back().size(),
                                            4, 0),
                  LOAD_OK);
    }
    SampleRecord* Rec(int n) { return m_pEngine->m_pSample[n]; }
    DWORD PlayCursor(int n)
    {
        DWORD dwPlay = 0;
        m_pEngine->m_apVoice[n][0]->GetCurrentPosition(&dwPlay, nullptr);
        return dwPlay;
    }
    // The ring's bytes, as the mixer reads them.
    const BYTE* Ring(int n)
    {
        void* pv = nullptr;
        DWORD cb = 0;
        m_pEngine->m_apVoice[n][0]->Lock(0, Rec(n)->cbRing, &pv, &cb, nullptr, nullptr, 0);
        m_pEngine->m_apVoice[n][0]->Unlock(pv, cb, nullptr, 0);
        return static_cast<const BYTE*>(pv);
    }
    // Renders nFrames in steps, servicing the streams after each.
    std::vector<short> RenderServiced(DWORD nFrames, DWORD nStep)
    {
        std::vector<short> out;
        for (DWORD done = 0; done < nFrames; done += nStep) {
            std::vector<short> part = Render(nStep);
            out.insert(out.end(), part.begin(), part.end());
            m_pEngine->ServiceStreams();
        }
        return out;
    }

    std::list<Bytes> m_images;
};

TEST_F(StreamTest, OneVoiceWithAOneSecondRing)
{
    struct Case
    {
        WORD wChannels;
        DWORD dwRate;
        WORD wBits;
        DWORD cbRing;
    } cases[] = {{1, 22050, 16, 44100}, {2, 44100, 16, 176400}, {1, 11025, 8, 11025}, {2, 96000, 16, 384000}};
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dwRate << " Hz " << c.wBits << " bits " << c.wChannels << " ch");
        LoadStream(0, Image(c.wChannels, c.dwRate, c.wBits, Counting(c.cbRing * 3)));
        EXPECT_EQ(m_pEngine->m_nVoiceCount[0], 1);
        ASSERT_NE(m_pEngine->m_apVoice[0][0], nullptr);
        EXPECT_EQ(m_pEngine->m_apVoice[0][1], nullptr);
        EXPECT_EQ(Rec(0)->cbRing, c.cbRing);
        DSBCAPS caps = {};
        caps.dwSize = sizeof(caps);
        m_pEngine->m_apVoice[0][0]->GetCaps(&caps);
        EXPECT_EQ(caps.dwBufferBytes, c.cbRing);
        EXPECT_EQ(caps.dwFlags & DSBCAPS_STATIC, 0u);
    }
}

TEST_F(StreamTest, TopsUpOnlyAboveASixthOfTheRingInWholeFrames)
{
    m_pEngine->EnableDevice(TRUE);
    LoadStream(0, Image(1, 22050, 16, Mono16(Signal(22050 * 5))));
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    ASSERT_EQ(Rec(0)->cbRing, 44100u);
    EXPECT_EQ(Rec(0)->dwWritePos, 0u) << "the whole ring was written at the start";
    EXPECT_EQ(m_pEngine->GetPosition(0), 44100u);
    int nTopUps = 0;
    // Steps of 301 frames walk the free space across the 7,350-byte line
    // at odd distances.
    for (int i = 0; i < 80; i++) {
        Render(301);
        DWORD dwPlay = PlayCursor(0);
        DWORD dwWrite = Rec(0)->dwWritePos;
        DWORD cbFree = dwPlay >= dwWrite ? dwPlay - dwWrite : dwPlay + 44100 - dwWrite;
        DWORD dwDataBefore = m_pEngine->GetPosition(0);
        m_pEngine->ServiceStreams();
        DWORD cbWritten = m_pEngine->GetPosition(0) - dwDataBefore;
        SCOPED_TRACE(testing::Message() << "free " << cbFree);
        if (cbFree > 7350) {
            nTopUps++;
            EXPECT_EQ(cbWritten, cbFree - cbFree % 2);
            EXPECT_EQ(Rec(0)->dwWritePos, (dwWrite + cbWritten) % 44100);
        } else {
            EXPECT_EQ(cbWritten, 0u);
            EXPECT_EQ(Rec(0)->dwWritePos, dwWrite);
        }
    }
    EXPECT_GE(nTopUps, 5);
}

TEST_F(StreamTest, NoTopUpWhenTheCursorStandsAtTheWritePosition)
{
    m_pEngine->EnableDevice(TRUE);
    LoadStream(0, Image(1, 22050, 16, Mono16(Signal(22050 * 3))));
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    ASSERT_EQ(PlayCursor(0), Rec(0)->dwWritePos);
    m_pEngine->ServiceStreams();
    EXPECT_EQ(m_pEngine->GetPosition(0), 44100u);
    EXPECT_EQ(Rec(0)->dwWritePos, 0u);
}

TEST_F(StreamTest, TheRestOfTheRingIsSilence)
{
    // 8-bit silence is 0x80; 16-bit silence is 0.
    struct Case
    {
        WORD wBits;
        BYTE bPad;
    } cases[] = {{8, 0x80}, {16, 0x00}};
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wBits << " bits");
        DWORD cbData = c.wBits == 8 ? 5000 : 10000;
        LoadStream(0, Image(1, 22050, c.wBits, Counting(cbData)));
        m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        const BYTE* pRing = Ring(0);
        Bytes data = Counting(cbData);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), pRing));
        DWORD cbRing = Rec(0)->cbRing;
        EXPECT_TRUE(std::all_of(pRing + cbData, pRing + cbRing, [&](BYTE b) { return b == c.bPad; }));
    }
}

TEST_F(StreamTest, PlayAfterStopStartsAgainFromTheBeginning)
{
    m_pEngine->EnableDevice(TRUE);
    std::vector<short> signal = Signal(22050 * 4);
    LoadStream(0, Image(1, 22050, 16, Mono16(signal)));
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    RenderServiced(22050, 2205);
    ASSERT_GT(m_pEngine->GetPosition(0), 44100u);
    m_pEngine->StopSample(0);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    DWORD dwKept = m_pEngine->GetPosition(0);
    m_pEngine->ServiceStreams();
    EXPECT_EQ(m_pEngine->GetPosition(0), dwKept) << "a stopped stream is not topped up";

    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(m_pEngine->GetPosition(0), 44100u);
    EXPECT_EQ(std::memcmp(Ring(0), signal.data(), 44100), 0);
    // A given position is a byte offset in the played data.
    m_pEngine->PlaySample(0, 1000, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_EQ(std::memcmp(Ring(0), signal.data() + 500, 44100), 0);
    // SetPosition on a stopped stream rewrites the ring from there.
    m_pEngine->StopSample(0);
    m_pEngine->SetPosition(0, 8000);
    EXPECT_EQ(m_pEngine->GetPosition(0), 8000u + 44100u);
    EXPECT_EQ(std::memcmp(Ring(0), signal.data() + 4000, 44100), 0);
}

TEST_F(StreamTest, ALoopingHalfSecondFillsTheRingTwice)
{
    m_pEngine->EnableDevice(TRUE);
    std::vector<short> half = Signal(11025);
    LoadStream(0, Image(1, 22050, 16, Mono16(half)));
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, TRUE);
    const BYTE* pRing = Ring(0);
    EXPECT_EQ(std::memcmp(pRing, half.data(), 22050), 0);
    EXPECT_EQ(std::memcmp(pRing + 22050, half.data(), 22050), 0);
    // It never stops by itself.
    RenderServiced(22050 * 4, 2205);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
}

TEST_F(StreamTest, AStreamStopsAfterTwoWrappedTopUpsAtItsEnd)
{
    // Service calls at odd distances, and at distances that always end a
    // top-up exactly at the end of the ring.
    m_pEngine->EnableDevice(TRUE);
    for (DWORD nStep : {1999u, 2205u}) {
        SCOPED_TRACE(testing::Message() << "every " << nStep << " frames");
        LoadStream(0, Image(1, 22050, 16, Mono16(Signal(22050 * 3 / 10))));
        m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        int nLastWraps = 0;
        bool bStopped = false;
        for (int i = 0; i < 60 && !bStopped; i++) {
            Render(nStep);
            m_pEngine->ServiceStreams();
            int nWraps = Rec(0)->nEndWraps;
            EXPECT_LE(nWraps - nLastWraps, 1);
            if (!m_pEngine->IsPlaying(0)) {
                bStopped = true;
                EXPECT_EQ(nWraps, 2);
                EXPECT_EQ(nLastWraps, 2) << "it stops at the first service call that finds two";
                // Two wraps at the end take at least one ring beyond the data.
                EXPECT_GE((i + 1) * nStep, 22050u * 13 / 10);
            }
            nLastWraps = nWraps;
        }
        EXPECT_TRUE(bStopped);
        std::vector<short> after = Render(2205);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](short s) { return s == 0; }));
    }
}

TEST_F(StreamTest, AStreamSoundsLikeTheSameSamplePlayedWhole)
{
    m_pEngine->EnableDevice(TRUE);
    std::vector<short> signal = Signal(22050 * 5 / 2);
    m_images.push_back(Image(1, 22050, 16, Mono16(signal)));
    ASSERT_EQ(m_pEngine->LoadSampleData(0, FALSE, nullptr, m_images.back().data(), (DWORD)m_images.back().size(), 1,
                                        0),
              LOAD_OK);
    LoadStream(1, m_images.back());

    auto firstSound = [](const std::vector<short>& v) {
        return std::find_if(v.begin(), v.end(), [](short s) { return s != 0; }) - v.begin();
    };
    const DWORD nFrames = 22050 * 3;
    m_pEngine->PlaySample(0, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    std::vector<short> whole = RenderServiced(nFrames, 1470);
    m_pEngine->StopSample(0);
    m_pEngine->PlaySample(1, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    std::vector<short> streamed = RenderServiced(nFrames, 1470);

    long nWhole = firstSound(whole), nStreamed = firstSound(streamed);
    ASSERT_LT(nWhole, 2205);
    ASSERT_LT(nStreamed, 2205);
    size_t cbCompare = signal.size() * 2;
    ASSERT_LE(nWhole + (long)cbCompare, (long)whole.size());
    EXPECT_TRUE(std::equal(whole.begin() + nWhole, whole.begin() + nWhole + cbCompare, streamed.begin() + nStreamed));
    // After its data the stream is silent, as the whole sample is.
    EXPECT_TRUE(std::all_of(streamed.begin() + nStreamed + cbCompare, streamed.end(), [](short s) { return s == 0; }));
}

TEST_F(StreamTest, FormatsABufferCannotHoldPlayAsSixteenBits)
{
    struct Case
    {
        WORD wChannels;
        WORD wBits;
        WORD wPlayChannels;
    } cases[] = {{2, 24, 2}, {1, 32, 1}, {6, 16, 2}};
    m_pEngine->EnableDevice(TRUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wBits << " bits " << c.wChannels << " ch");
        DWORD nAlign = c.wChannels * c.wBits / 8;
        Bytes data(nAlign * 22050);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = (BYTE)(i % nAlign == nAlign - 1 ? 0x20 : 0); // a loud top byte in every sample
        LoadStream(0, Image(c.wChannels, 22050, c.wBits, data));
        ASSERT_NE(m_pEngine->m_apVoice[0][0], nullptr);
        EXPECT_EQ(Rec(0)->wfxPlay.wBitsPerSample, 16);
        EXPECT_EQ(Rec(0)->wfxPlay.nChannels, c.wPlayChannels);
        EXPECT_EQ(Rec(0)->wfxPlay.nSamplesPerSec, 22050u);
        m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
        std::vector<short> out = Render(4410);
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](short s) { return s != 0; }));
        m_pEngine->StopSample(0);
        Render(1024);
    }
}

TEST_F(StreamTest, ReEnablingMakesANewRingWithoutPlayingIt)
{
    LoadStream(0, Image(1, 22050, 16, Mono16(Signal(22050 * 2))));
    EXPECT_EQ(m_pEngine->m_apVoice[0][0], nullptr) << "no ring while the device is closed";
    m_pEngine->EnableDevice(TRUE);
    ASSERT_NE(m_pEngine->m_apVoice[0][0], nullptr);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(m_pEngine->GetPosition(0), 44100u) << "the ring is written from the converter";
    m_pEngine->EnableDevice(FALSE);
    EXPECT_EQ(m_pEngine->m_apVoice[0][0], nullptr);
    m_pEngine->EnableDevice(TRUE);
    EXPECT_FALSE(m_pEngine->IsPlaying(0));
    EXPECT_EQ(m_pEngine->GetPosition(0), 44100u + 44100u) << "from where the converter stood";
}

TEST_F(StreamTest, ALostRingIsRestoredByTheTriggerAndToppedUpAgain)
{
    m_pEngine->EnableDevice(TRUE);
    std::vector<short> signal = Signal(22050 * 4);
    LoadStream(0, Image(1, 22050, 16, Mono16(signal)));
    static_cast<CSoundDevice*>(m_pEngine->GetDirectSound())->SimulateDeviceLoss();
    m_pEngine->PlaySample(0, -1, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    // The ring plays what it holds; the top-ups go on from the start of the
    // data, where the trigger put the stream.
    RenderServiced(22050 * 2, 2205);
    EXPECT_TRUE(m_pEngine->IsPlaying(0));
    EXPECT_GT(m_pEngine->GetPosition(0), 22050u * 2);
    std::vector<short> out = Render(2205);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](short s) { return s != 0; }));
}

} // namespace
