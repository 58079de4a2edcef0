#include "model/PatternRender.h"

#include "model/HitLevels.h"
#include "platform/resources/Resources.h"
#include "sound/DirectSoundEngine.h"
#include "sound/RowSound.h"
#include "wave/FormatConverter.h"
#include "wave/WaveFormat.h"
#include "wave/SoundFileWriter.h"
#include "res/ResourceIds.h"

#include <dlfcn.h>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

const int g_nVolumeByPos[5] = {-10000, -2000, -1000, -500, 0};
const int g_nPanByPos[5] = {-10000, -1000, 0, 1000, 10000};

namespace {

// The engine's create entry point takes no context: the render's device
// comes from the module's offline entry, looked up once.
PFN_DIRECTSOUNDCREATEOFFLINE g_pfnCreateOffline = nullptr;
PFN_DIRECTSOUNDRENDEROFFLINE g_pfnRenderOffline = nullptr;
PFN_DIRECTSOUNDSETPLAYGAIN g_pfnSetPlayGain = nullptr;

BOOL FindOfflineDevice()
{
    if (g_pfnCreateOffline && g_pfnRenderOffline)
        return TRUE;
    // Kept open for the rest of the run, as the engine keeps its own.
    static void* s_hModule = OpenMixerModule();
    if (!s_hModule)
        return FALSE;
    g_pfnCreateOffline = (PFN_DIRECTSOUNDCREATEOFFLINE)dlsym(s_hModule, "DirectSoundCreateOffline");
    g_pfnRenderOffline = (PFN_DIRECTSOUNDRENDEROFFLINE)dlsym(s_hModule, "DirectSoundRenderOffline");
    g_pfnSetPlayGain = (PFN_DIRECTSOUNDSETPLAYGAIN)dlsym(s_hModule, "DirectSoundSetPlayGain");
    return g_pfnCreateOffline && g_pfnRenderOffline;
}

HRESULT CreateRenderDevice(const GUID*, IDirectSound** ppDS, void*)
{
    // The primary format then sets the render's own rate.
    return g_pfnCreateOffline(BUILTIN_SAMPLE_RATE, ppDS);
}

// The render lists no devices: it never opens a real one.
HRESULT EnumerateNothing(LPDSENUMCALLBACKA, LPVOID)
{
    return DS_OK;
}

// Any non-null window: the offline device only checks that there is one.
HWND RenderWindow()
{
    static int s_nWindow;
    return reinterpret_cast<HWND>(&s_nWindow);
}

ULONGLONG RoundDiv(ULONGLONG a, ULONGLONG b)
{
    return (2 * a + b) / (2 * b);
}

int StepCount(const PatternData& data)
{
    return (int)std::clamp<LONG>(8 * data.nBars, 8, PATTERN_STEPS);
}

int ClampPos(int nPos)
{
    return std::clamp(nPos, 0, 4);
}

// What the rows of one pattern may hold together once played out: twenty
// rows of two seconds of 16-bit stereo at 96 kHz, with room to spare.
const DWORD kMaxPatternSoundBytes = 32u << 20;

// Each row's sound, volume and pan in an engine of the render's own, one
// handle per row; a row with no sound keeps its handle empty.
void LoadRows(CDirectSoundEngine& engine, const PatternData& data, std::vector<std::string>* pNotes)
{
    DWORD cbHeld = 0;
    for (int row = 0; row < ROW_COUNT; row++) {
        const PatternRow& r = data.rows[row];
        // A fresh engine hands out 0, 1, 2...: row r plays handle r.
        int nHandle = engine.AllocSample();
        if (!r.strResource.empty())
            engine.LoadSampleResource(nHandle, GetModuleInstance(), r.strResource.c_str(), 4, 0);
        else if (!r.waveImage.empty())
            engine.LoadSampleData(nHandle, FALSE, nullptr, r.waveImage.data(), (DWORD)r.waveImage.size(), 4, 0);
        bool bOwnSound = !r.strResource.empty() || !r.waveImage.empty();
        std::string strFault = bOwnSound ? RowSoundFault(engine, nHandle, cbHeld) : "";
        if (!strFault.empty()) {
            if (pNotes)
                pNotes->push_back(RowLabel(row, r) + ": " + strFault);
            PatternRow builtIn = r;
            SetBuiltInSound(row, builtIn);
            engine.LoadSampleResource(nHandle, GetModuleInstance(), builtIn.strResource.c_str(), 4, 0);
        }
        if (engine.IsSampleLoaded(nHandle))
            cbHeld += engine.m_pSample[nHandle]->cbPlay;
        engine.SetVolume(nHandle, g_nVolumeByPos[ClampPos(r.nVolumePos)]);
        engine.SetPan(nHandle, g_nPanByPos[ClampPos(r.nPanPos)]);
    }
}

// How many passes a hit can still be heard after its own: its sample's
// length in passes, but at most four, since a row that hits in every pass
// takes its fifth hit's voice from the first.
int RingingPasses(CDirectSoundEngine& engine, const PatternData& data, DWORD nPass, DWORD nRenderRate)
{
    ULONGLONG nLongest = 0;
    for (int row = 0; row < ROW_COUNT; row++) {
        bool bHits = false;
        for (int s = 0; s < StepCount(data); s++)
            bHits = bHits || data.nGrid[row][s] != 0;
        DWORD nRate = engine.GetSampleRate(row);
        if (!bHits || !nRate)
            continue;
        ULONGLONG nFrames = (ULONGLONG)engine.GetFrameCount(row) * nRenderRate / nRate + 1;
        nLongest = std::max(nLongest, nFrames);
    }
    if (!nPass)
        return 0;
    return (int)std::min<ULONGLONG>(MAX_VOICES, (nLongest + nPass - 1) / nPass);
}

// Plays the pattern from silence for nPasses passes and keeps the last.
void PlayPasses(CDirectSoundEngine& engine, const PatternData& data, DWORD nRate, int nPasses,
                std::vector<short>& frames)
{
    IDirectSound* pDS = engine.GetDirectSound();
    const DWORD nPass = GetPassFrames(data, nRate);
    frames.assign((size_t)nPass * RENDER_CHANNELS, 0);
    std::vector<short> scratch;
    for (int p = 0; p < nPasses; p++) {
        bool bKeep = p == nPasses - 1;
        short* pOut = frames.data();
        if (!bKeep) {
            scratch.resize(frames.size());
            pOut = scratch.data();
        }
        DWORD nDone = 0;
        for (int s = 0; s <= StepCount(data); s++) {
            // Up to the step's frame, then its hits: on the offline device a
            // command takes effect at the frame rendered so far.
            DWORD nAt = s < StepCount(data) ? GetStepFrame(data, s, nRate) : nPass;
            if (nAt > nDone) {
                g_pfnRenderOffline(pDS, pOut + (size_t)nDone * RENDER_CHANNELS, nAt - nDone);
                nDone = nAt;
            }
            if (s == StepCount(data))
                break;
            for (int row = 0; row < ROW_COUNT; row++) {
                if (data.nGrid[row][s] == 0)
                    continue;
                engine.SetPlayGain(HitGainCdB(data.nGrid[row][s]));
                engine.PlaySample(row, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
            }
            engine.SetPlayGain(0);
        }
    }
}

// The pass repeated nLoops times, as the source of the conversion. Pass p
// starts at frame passStart(p) of the loop, so passes of an exact tempo
// fall on their own rounded frames and many of them do not drift; a pass
// one frame longer than the rendered one holds its last frame once more.
class CLoopStream : public CWaveStream
{
public:
    CLoopStream(const std::vector<short>& pass, int nLoops, std::function<ULONGLONG(int)> passStart)
        : m_pFrames(reinterpret_cast<const BYTE*>(pass.data())), m_nPass((ULONGLONG)pass.size() / RENDER_CHANNELS),
          m_nLoops(nLoops), m_passStart(std::move(passStart)), m_nTotal(m_passStart(nLoops)), m_cbPos(0), m_nAt(0)
    {
        m_bOpen = m_nPass > 0;
    }
    DWORD Read(void* pBuffer, DWORD cbWanted) override
    {
        const ULONGLONG cbFrame = RENDER_CHANNELS * sizeof(short), cbPass = m_nPass * cbFrame;
        DWORD cbDone = 0;
        while (cbDone < cbWanted && m_cbPos < m_nTotal * cbFrame) {
            while (m_nAt + 1 < m_nLoops && m_passStart(m_nAt + 1) * cbFrame <= m_cbPos)
                m_nAt++;
            const ULONGLONG cbStart = m_passStart(m_nAt) * cbFrame, cbEnd = m_passStart(m_nAt + 1) * cbFrame;
            const ULONGLONG cbIn = m_cbPos - cbStart;
            // The rendered pass, then (for a pass a frame longer) its last frame again.
            const BYTE* pFrom = cbIn < cbPass ? m_pFrames + cbIn : m_pFrames + cbPass - cbFrame + (cbIn - cbPass);
            const ULONGLONG cbAvailable = cbIn < cbPass ? cbPass - cbIn : cbPass + cbFrame - cbIn;
            const DWORD cb = (DWORD)std::min<ULONGLONG>({(ULONGLONG)(cbWanted - cbDone), cbEnd - m_cbPos, cbAvailable});
            std::memcpy(static_cast<BYTE*>(pBuffer) + cbDone, pFrom, cb);
            cbDone += cb;
            m_cbPos += cb;
        }
        return cbDone;
    }
    DWORD Seek(LONG lOffset, int nOrigin) override
    {
        const LONGLONG cbTotal = (LONGLONG)(m_nTotal * RENDER_CHANNELS * sizeof(short));
        LONGLONG nBase = nOrigin == STREAM_SEEK_SET ? 0 : nOrigin == STREAM_SEEK_CUR ? (LONGLONG)m_cbPos : cbTotal;
        if (nOrigin < STREAM_SEEK_SET || nOrigin > STREAM_SEEK_END)
            return (DWORD)m_cbPos;
        m_cbPos = (ULONGLONG)std::clamp<LONGLONG>(nBase + lOffset, 0, cbTotal);
        m_nAt = 0;
        return (DWORD)m_cbPos;
    }
    BOOL IsEOF() override { return m_cbPos >= m_nTotal * RENDER_CHANNELS * sizeof(short); }
    DWORD GetCaps() override { return STREAM_CAN_READ | STREAM_CAN_SEEK; }
    DWORD GetLength() override { return (DWORD)(m_nTotal * RENDER_CHANNELS * sizeof(short)); }

private:
    const BYTE* m_pFrames;
    ULONGLONG m_nPass;
    int m_nLoops;
    std::function<ULONGLONG(int)> m_passStart;
    ULONGLONG m_nTotal;
    ULONGLONG m_cbPos;
    int m_nAt; // the pass m_cbPos is in, or one before it
};

// Exactly cbExact bytes of the source: a rate converter may give a few
// frames more or less than the ideal length, and the file must hold that
// length, so the end is cut or filled with silence.
class CExactLengthStream : public CWaveStream
{
public:
    CExactLengthStream(CWaveStream* pSource, DWORD cbExact) : m_pSource(pSource), m_cbExact(cbExact), m_dwPos(0)
    {
        m_bOpen = pSource && pSource->IsOpen();
    }
    ~CExactLengthStream() override { delete m_pSource; }
    DWORD Read(void* pBuffer, DWORD cbWanted) override
    {
        if (!m_bOpen)
            return 0;
        DWORD cb = std::min(cbWanted, m_cbExact - m_dwPos);
        DWORD cbRead = 0;
        while (cbRead < cb) {
            DWORD n = m_pSource->Read(static_cast<BYTE*>(pBuffer) + cbRead, cb - cbRead);
            if (!n)
                break;
            cbRead += n;
        }
        std::memset(static_cast<BYTE*>(pBuffer) + cbRead, 0, cb - cbRead);
        m_dwPos += cb;
        return cb;
    }
    BOOL IsEOF() override { return m_dwPos >= m_cbExact; }
    DWORD GetCaps() override { return STREAM_CAN_READ; }
    DWORD GetLength() override { return m_cbExact; }

private:
    CWaveStream* m_pSource;
    DWORD m_cbExact;
    DWORD m_dwPos;
};

} // namespace

bool RowHasHits(const PatternData& data, int nRow)
{
    for (int s = 0; s < StepCount(data); s++)
        if (data.nGrid[nRow][s] != 0)
            return true;
    return false;
}

std::string StemFileName(int nRow, const PatternRow& row)
{
    char szNumber[8];
    snprintf(szNumber, sizeof(szNumber), "%02d", nRow + 1);
    std::string strName;
    for (unsigned char ch : row.strName)
        if (ch >= 0x20 && ch != 0x7F)
            strName += ch == '/' ? '-' : (char)ch;
    if (strName.empty())
        strName = "Row";
    return std::string(szNumber) + " " + strName + ".wav";
}

BOOL ExportPatternStems(const ExportRequest& request, const char* pszDir, std::vector<std::string>* pWritten,
                        std::string& strError)
{
    if (!request.pData || !pszDir || !*pszDir) {
        strError = LoadStringResource(IDS_EXPORT_NO_FOLDER);
        return FALSE;
    }
    struct stat st;
    if (stat(pszDir, &st) != 0) {
        strError = FormatStringResource(IDS_EXPORT_FOLDER_UNUSABLE, pszDir, std::strerror(errno));
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        strError = FormatStringResource(IDS_EXPORT_NOT_A_FOLDER, pszDir);
        return FALSE;
    }
    const PatternData& data = *request.pData;
    std::vector<int> rows;
    for (int r = 0; r < ROW_COUNT; r++)
        if (RowHasHits(data, r))
            rows.push_back(r);
    if (rows.empty()) {
        strError = LoadStringResource(IDS_EXPORT_NO_HITS);
        return FALSE;
    }
    std::vector<std::string> made;
    std::string strDir = pszDir;
    if (strDir.back() != '/')
        strDir += '/';
    for (size_t i = 0; i < rows.size(); i++) {
        const int nRow = rows[i];
        // The row alone: the others keep their sounds and levels but play
        // nothing, so the engine mixes the row exactly as in the full mix.
        auto pSolo = std::make_unique<PatternData>(data);
        for (int r = 0; r < ROW_COUNT; r++)
            if (r != nRow)
                std::memset(pSolo->nGrid[r], 0, sizeof(pSolo->nGrid[r]));
        std::string strFile = StemFileName(nRow, data.rows[nRow]);
        if (request.pwfxOut) // ".flac" and the like for other containers
            strFile = strFile.substr(0, strFile.size() - 4) + ContainerExtension(request.pwfxOut);
        std::string strPath = strDir + strFile;
        bool bExisted = stat(strPath.c_str(), &st) == 0;
        ExportRequest solo = request;
        solo.pData = pSolo.get();
        solo.pszPath = strPath.c_str();
        // "groove.tkw: Close Hat", so a DAW names the track after the row.
        std::string strTitle = request.pszTitle && *request.pszTitle ? std::string(request.pszTitle) + ": " : "";
        strTitle += data.rows[nRow].strName;
        solo.pszTitle = strTitle.c_str();
        solo.pRowNotes = i == 0 ? request.pRowNotes : nullptr;
        solo.progress = [&request, i, &rows](int nPercent) {
            if (request.progress)
                request.progress((int)((i * 100 + nPercent) / rows.size()));
        };
        if (!ExportPattern(solo, strError)) {
            strError = StemFileName(nRow, data.rows[nRow]) + ": " + strError;
            for (const std::string& strMade : made)
                unlink(strMade.c_str());
            return FALSE;
        }
        if (!bExisted)
            made.push_back(strPath);
        if (pWritten)
            pWritten->push_back(strPath);
    }
    if (request.progress)
        request.progress(100);
    return TRUE;
}

WAVEFORMATEX GetRenderFormat(DWORD nRate)
{
    WAVEFORMATEX wfx;
    InitPcmFormat(&wfx, nRate, 16, RENDER_CHANNELS);
    return wfx;
}

LONG GetStepInterval(const PatternData& data)
{
    return StepTimingMs(GetStepTiming(data));
}

StepTiming GetStepTiming(const PatternData& data)
{
    return MakeStepTiming(data.nStepPeriod, data.nSpeedDivisor, data.nTempo, data.nSwing, data.nSwingNote);
}

DWORD GetPassFrames(const PatternData& data, DWORD nRate)
{
    return (DWORD)StepTimingFrame(GetStepTiming(data), StepCount(data), nRate);
}

ULONGLONG GetLoopsFrames(const PatternData& data, int nLoops, DWORD nRate)
{
    // A pattern with only its period keeps the passes it always had.
    if (data.nTempo <= 0)
        return (ULONGLONG)GetPassFrames(data, nRate) * (ULONGLONG)std::max(0, nLoops);
    return (ULONGLONG)StepTimingFrame(GetStepTiming(data), (LONGLONG)StepCount(data) * std::max(0, nLoops), nRate);
}

DWORD GetPassBeats(const PatternData& data)
{
    LONG nDivisor = data.nSpeedDivisor == 2 ? 2 : 1;
    return (DWORD)(StepCount(data) / (2 * nDivisor));
}

float GetLoopTempo(DWORD dwBeats, ULONGLONG nFrames, DWORD nRate)
{
    return nFrames ? (float)(60.0 * dwBeats * nRate / (double)nFrames) : 0.0f;
}

DWORD GetStepFrame(const PatternData& data, int nStep, DWORD nRate)
{
    return (DWORD)StepTimingFrame(GetStepTiming(data), nStep, nRate);
}

std::string RowSoundFault(CDirectSoundEngine& engine, int nSample, DWORD cbBefore)
{
    if (!engine.IsSampleLoaded(nSample))
        return LoadStringResource(IDS_ROW_SOUND_UNREADABLE);
    DWORD dwFrames = engine.GetFrameCount(nSample), dwRate = engine.GetSampleRate(nSample);
    if (!dwFrames)
        return LoadStringResource(IDS_ROW_SOUND_EMPTY);
    if (!RowSoundFits(dwFrames, dwRate))
        return LoadStringResource(IDS_ROW_SOUND_TOO_LONG);
    ULONGLONG cbPlay = (ULONGLONG)dwFrames * engine.m_pSample[nSample]->wfxPlay.nBlockAlign;
    if (cbBefore + cbPlay > kMaxPatternSoundBytes)
        return LoadStringResource(IDS_ROW_SOUNDS_TAKE_ALL_ROOM);
    return "";
}

BOOL RenderPatternPass(const PatternData& data, DWORD nRate, std::vector<short>& frames, std::string& strError,
                       std::vector<std::string>* pRowNotes)
{
    frames.clear();
    if (nRate < DSBFREQUENCY_MIN || nRate > DSBFREQUENCY_MAX) {
        strError = LoadStringResource(IDS_MIXER_NOT_STARTED);
        return FALSE;
    }
    if (!FindOfflineDevice()) {
        strError = FormatStringResource(IDS_SOUND_MODULE_MISSING, DSOUND_MODULE_NAME);
        return FALSE;
    }
    CDirectSoundEngine engine(&CreateRenderDevice, &EnumerateNothing);
    engine.SetPlayGainEntry(g_pfnSetPlayGain);
    WAVEFORMATEX wfx = GetRenderFormat(nRate);
    engine.Initialize(nullptr, RenderWindow(), &wfx, 0);
    engine.EnableDevice(TRUE);
    if (!engine.IsDeviceEnabled()) {
        strError = LoadStringResource(IDS_MIXER_NOT_STARTED);
        return FALSE;
    }
    LoadRows(engine, data, pRowNotes);
    DWORD nPass = GetPassFrames(data, nRate);
    PlayPasses(engine, data, nRate, 1 + RingingPasses(engine, data, nPass, nRate), frames);
    return TRUE;
}

BOOL ExportPattern(const ExportRequest& request, std::string& strError)
{
    auto progress = [&request](int nPercent) {
        if (request.progress)
            request.progress(nPercent);
    };
    const WAVEFORMATEX wfxDefault = GetRenderFormat(DEFAULT_OUTPUT_RATE);
    const WAVEFORMATEX* pwfxOut = request.pwfxOut ? request.pwfxOut : &wfxDefault;
    const DWORD nRate = request.nRenderRate ? request.nRenderRate : pwfxOut->nSamplesPerSec;
    const WAVEFORMATEX wfxRender = GetRenderFormat(nRate);
    int nLoops = std::max(1, request.nLoops);
    if (!request.pData || !request.pszPath || !*request.pszPath) {
        strError = LoadStringResource(IDS_EXPORT_NO_FILE);
        return FALSE;
    }
    if (!pwfxOut->nSamplesPerSec || !pwfxOut->nChannels) {
        strError = LoadStringResource(IDS_EXPORT_NOT_SOUND_FORMAT);
        return FALSE;
    }
    const ULONGLONG nLoopFrames = GetLoopsFrames(*request.pData, nLoops, nRate);
    const ULONGLONG nOutFrames = RoundDiv(nLoopFrames * pwfxOut->nSamplesPerSec, nRate);
    // Sizes in a wave file are 32-bit; the stages count in 32 bits too.
    const ULONGLONG cbLimit = 0xFFF00000u;
    if ((nLoopFrames + nLoops) * wfxRender.nBlockAlign > cbLimit ||
        nOutFrames * 4 * pwfxOut->nChannels > cbLimit ||
        nOutFrames * pwfxOut->nAvgBytesPerSec / pwfxOut->nSamplesPerSec > cbLimit) {
        strError = LoadStringResource(IDS_EXPORT_TOO_LARGE);
        return FALSE;
    }
    progress(0);
    std::vector<short> pass;
    if (!RenderPatternPass(*request.pData, nRate, pass, strError, request.pRowNotes))
        return FALSE;
    progress(10);

    // Render format -> 16-bit PCM at the output's rate and channels, cut to
    // the exact length -> the output format.
    WAVEFORMATEX wfxShape;
    InitPcmFormat(&wfxShape, pwfxOut->nSamplesPerSec, 16, pwfxOut->nChannels);
    auto* pShape = new CFormatConverter(&wfxRender, &wfxShape, new CLoopStream(pass, nLoops, [&request, nRate](int nPassNo) { return GetLoopsFrames(*request.pData, nPassNo, nRate); }), TRUE);
    auto* pExact = new CExactLengthStream(pShape, (DWORD)(nOutFrames * wfxShape.nBlockAlign));
    // FLAC, Ogg and Opus are encoded by the writer from PCM.
    WAVEFORMATEX wfxFeed;
    const WAVEFORMATEX* pwfxFeed = CSoundFileWriter::GetInputFormat(pwfxOut, &wfxFeed);
    CFormatConverter conv(&wfxShape, pwfxFeed, pExact, TRUE);
    if (!pExact->IsOpen() || !conv.IsOpen()) {
        strError = FormatStringResource(IDS_EXPORT_CANNOT_CONVERT, (unsigned)pwfxOut->wFormatTag,
                                        (unsigned)pwfxOut->nSamplesPerSec, (unsigned)pwfxOut->wBitsPerSample,
                                        (unsigned)pwfxOut->nChannels);
        return FALSE;
    }

    CSoundFileWriter writer;
    if (!writer.Begin(request.pszPath, pwfxOut)) {
        strError = writer.GetError();
        return FALSE;
    }
    if (request.pszTitle && *request.pszTitle)
        writer.SetInfo("INAM", request.pszTitle);
    writer.SetFrameCount((DWORD)nOutFrames);
    const DWORD dwBeats = GetPassBeats(*request.pData) * (DWORD)nLoops;
    writer.SetLoop(GetLoopTempo(dwBeats, nOutFrames, pwfxOut->nSamplesPerSec), dwBeats, 4, 4);
    // The tempo the display shows.
    if (request.pData->nTempo > 0 || request.pData->nStepPeriod > 0)
        writer.SetTempo(PatternTempoBpm(request.pData->nStepPeriod, request.pData->nTempo));
    std::vector<BYTE> buffer(1 << 16);
    const ULONGLONG cbExpected =
        std::max<ULONGLONG>(1, nOutFrames * pwfxFeed->nAvgBytesPerSec / pwfxFeed->nSamplesPerSec);
    for (;;) {
        DWORD cb = conv.Read(buffer.data(), (DWORD)buffer.size());
        if (!cb)
            break;
        if (!writer.Write(buffer.data(), cb)) {
            strError = writer.GetError();
            return FALSE;
        }
        progress(10 + (int)std::min<ULONGLONG>(89, 89 * (ULONGLONG)writer.GetDataBytes() / cbExpected));
    }
    if (!writer.Commit()) {
        strError = writer.GetError();
        return FALSE;
    }
    progress(100);
    return TRUE;
}
