#include "editor/RecordRowDlg.h"

#include "editor/LevelMeter.h"
#include "sound/RowSound.h"
#include "wave/FileUtil.h"
#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"
#include "wave/WaveWriter.h"
#include "res/ResourceIds.h"

#include <fstream>
#include <iterator>
#include <unistd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

namespace {

wxString Text(UINT nId)
{
    return wxString::FromUTF8(LoadStringResource(nId));
}

// The take as a wave file, through the writer every wave file goes through.
std::vector<BYTE> BuildImage(const WAVEFORMATEX* pwfx, const BYTE* pData, DWORD cbData)
{
    std::vector<BYTE> image;
    char szTemp[MAX_PATH];
    MakeTempFileName("REC", szTemp);
    if (!szTemp[0])
        return image;
    {
        CWaveWriter writer;
        if (writer.Begin(szTemp, pwfx) && writer.Write(pData, cbData) && writer.Commit()) {
            std::ifstream in(szTemp, std::ios::binary);
            image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    unlink(szTemp);
    return image;
}

} // namespace

CRecordRowDlg::CRecordRowDlg(wxWindow* pParent)
    : CTemplateDialog(pParent, IDD_RECORD_INTO_ROW), m_pMeter(nullptr), m_pDevices(nullptr), m_wave(1, "Recording"), m_timer(this)
{
    // CD quality: the row keeps the take at that rate.
    InitPcmFormat(&m_wfx, DEFAULT_OUTPUT_RATE, 16, 2);
    m_pDevices = dynamic_cast<wxChoice*>(GetItem(IDC_RECORD_DEVICE));
    if (m_pDevices) {
        m_pDevices->Append(Text(IDS_DEFAULT_DEVICE));
        UINT nDevices = waveInGetNumDevs();
        for (UINT i = 0; i < nDevices; i++) {
            WAVEINCAPS caps;
            if (waveInGetDevCaps(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
                m_pDevices->Append(wxString::FromUTF8(caps.szPname));
        }
        m_pDevices->SetSelection(0);
    }
    if (wxWindow* pPlace = GetItem(IDC_RECORD_METER)) {
        m_pMeter = new CLevelMeter(this, pPlace->GetPosition(), pPlace->GetSize());
        pPlace->Destroy();
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartRecording(); }, IDC_RECORD_START);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StopRecording(); }, IDC_RECORD_STOP);
    Bind(wxEVT_TIMER, &CRecordRowDlg::OnTimer, this);
    ShowTime(0);
    EnableControls();
}

CRecordRowDlg::~CRecordRowDlg()
{
    m_timer.Stop();
    m_wave.Reset();
}

DWORD CRecordRowDlg::GetLimitBytes() const
{
    return RowSoundMaxFrames(m_wfx.nSamplesPerSec) * m_wfx.nBlockAlign;
}

void CRecordRowDlg::StartRecording()
{
    if (IsRecording())
        return;
    // Entry 0 is the default device; the others are SDL's, in its order.
    int nChoice = m_pDevices ? m_pDevices->GetSelection() : 0;
    UINT uDevice = nChoice > 0 ? (UINT)(nChoice - 1) : WAVE_MAPPER;
    UINT mr = m_wave.Record(&m_wfx, uDevice);
    if (mr != MMSYSERR_NOERROR) {
        wxMessageBox(Text(waveInAnyDevice() ? IDS_RECORDING_DEVICE_BUSY : IDS_NO_RECORDING_DEVICE), Text(IDS_MESSAGE_CAPTION), wxOK | wxICON_WARNING, this);
        EnableControls();
        return;
    }
    ShowTime(0);
    m_timer.Start(RECORD_METER_INTERVAL_MS);
    EnableControls();
}

void CRecordRowDlg::StopRecording()
{
    if (!IsRecording())
        return;
    m_timer.Stop();
    m_wave.Stop();
    if (m_pMeter)
        m_pMeter->SetLevels(0, 0);
    ShowTime(m_wave.m_nState == WAVE_LOADED ? m_wave.m_cbData : 0);
    EnableControls();
}

void CRecordRowDlg::OnTimer(wxTimerEvent&)
{
    const WaveRecordContext* c = static_cast<const WaveRecordContext*>(m_wave.m_pDevice);
    if (!IsRecording() || !c)
        return;
    if (m_wave.IsDeviceLost()) {
        // The take keeps what came before; the user hears why it ended.
        StopRecording();
        DWORD cbKept = m_wave.m_nState == WAVE_LOADED ? m_wave.m_cbData : 0;
        cbKept = cbKept < GetLimitBytes() ? cbKept : GetLimitBytes();
        wxMessageBox(wxString::Format(Text(IDS_RECORDING_STOPPED), (double)cbKept / m_wfx.nAvgBytesPerSec), Text(IDS_MESSAGE_CAPTION),
                     wxOK | wxICON_WARNING, this);
        return;
    }
    DWORD cbRecorded = (DWORD)c->nBuffersRecorded * c->apHeaders[0]->dwBufferLength;
    if (m_pMeter)
        m_pMeter->SetLevels(c->nPeakLeft, c->nPeakRight);
    ShowTime(cbRecorded);
    if (cbRecorded >= GetLimitBytes())
        StopRecording();
}

void CRecordRowDlg::ShowTime(DWORD cbRecorded)
{
    DWORD cbShown = cbRecorded < GetLimitBytes() ? cbRecorded : GetLimitBytes();
    if (wxWindow* p = GetItem(IDC_RECORD_TIME))
        p->SetLabel(wxString::Format(Text(IDS_RECORDED_OF), (double)cbShown / m_wfx.nAvgBytesPerSec, (double)ROWSOUND_MAX_SECONDS));
}

void CRecordRowDlg::EnableControls()
{
    const bool bRecording = IsRecording();
    const bool bHasTake = !bRecording && m_wave.m_nState == WAVE_LOADED && m_wave.m_cbData > 0;
    if (wxWindow* p = GetItem(IDC_RECORD_START))
        p->Enable(!bRecording);
    if (wxWindow* p = GetItem(IDC_RECORD_STOP))
        p->Enable(bRecording);
    if (m_pDevices)
        m_pDevices->Enable(!bRecording);
    if (wxWindow* p = GetItem(1))
        p->Enable(bRecording || bHasTake);
    // The button just pressed may have gone grey with the focus on it: the
    // focus moves on to what comes next, so the keys (Space, Enter, Escape)
    // still reach the dialog.
    wxWindow* pFocus = FindFocus();
    if (!pFocus || !pFocus->IsEnabled())
        if (wxWindow* pNext = GetItem(bRecording ? IDC_RECORD_STOP : bHasTake ? 1 : IDC_RECORD_START))
            pNext->SetFocus();
}

bool CRecordRowDlg::TransferDataFromWindow()
{
    StopRecording();
    m_image.clear();
    if (m_wave.m_nState != WAVE_LOADED || m_wave.m_cbData == 0)
        return true;
    DWORD cbKeep = m_wave.m_cbData < GetLimitBytes() ? m_wave.m_cbData : GetLimitBytes();
    cbKeep -= cbKeep % m_wfx.nBlockAlign;
    m_image = BuildImage(m_wave.m_pFormat, m_wave.m_pData, cbKeep);
    return true;
}
