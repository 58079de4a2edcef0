#include "wavegui/WaveOpenDlg.h"

#include "platform/acm/Acm.h"
#include "platform/resources/Resources.h"
#include "wave/FileStream.h"
#include "res/ResourceIds.h"
#include "platform/acm/FileFormats.h"
#include "wave/SndFileStream.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {

const UINT kPanelTemplate = IDD_OPEN_PANEL;
const UINT kFormatPattern = IDS_FORMAT_DESCRIPTION;
const UINT kLengthPattern = IDS_LENGTH_SECONDS;
const UINT kMono = IDS_MONO;
const UINT kStereo = IDS_STEREO;
const UINT kOpenFilter = IDS_SOUND_OPEN_FILTER;
const UINT kCutShort = IDS_FILE_CUT_SHORT;
const UINT kLossyFormatPattern = IDS_LOSSY_FORMAT_DESCRIPTION;

// A sound file other than a wave is decoded into memory for its preview;
// this much of it is enough to hear what it is.
const DWORD kPreviewSeconds = 30;

// Often enough that the one-second ring is topped up long before it runs
// dry, rarely enough to cost nothing.
const int kServiceMilliseconds = 50;

const char* const kAutoPlayEntry = "/TRACKOPEN/AUTOPLAY";

wxString InfoText(const CWave& wave, const char* pszId)
{
    int n = FindInfoId(pszId);
    const CWaveString* p = n >= 0 ? wave.m_apInfo[n] : nullptr;
    return p ? wxString::FromUTF8(p->c_str()) : wxString();
}

// The panel of template 224 inside the chooser. The chooser tells it about
// every change of the selection through an update-UI pass.
class CWaveOpenPanel : public wxPanel
{
public:
    CWaveOpenPanel(wxWindow* pParent, CWaveOpenDlg* pDlg) : wxPanel(pParent, wxID_ANY), m_pDlg(pDlg)
    {
        DialogTemplateDef tmpl;
        LoadDialogResource(kPanelTemplate, tmpl);
        SetMinSize(ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy)));
        SetSize(GetMinSize());
        for (const DialogControlDef& c : tmpl.controls) {
            wxPoint pos = ConvertDialogToPixels(wxPoint(c.x, c.y));
            wxSize size = ConvertDialogToPixels(wxSize(c.cx, c.cy));
            wxString text = wxString::FromUTF8(c.strText);
            int id = c.nId < 0 ? wxID_ANY : c.nId;
            if (c.strKind == "PUSHBUTTON" || c.strKind == "DEFPUSHBUTTON")
                new wxButton(this, id, text, pos, size);
            else if (c.strKind == "GROUPBOX")
                new wxStaticBox(this, id, text, pos, size);
            else if (c.strKind == "LTEXT" && !text.empty())
                new wxStaticText(this, id, text, pos); // a caption takes the width its font needs
            else if (c.strKind == "LTEXT")
                new wxStaticText(this, id, text, pos, size, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
            else if (c.strKind == "AUTOCHECKBOX")
                new wxCheckBox(this, id, text, pos, size);
        }
        if (auto* pAuto = dynamic_cast<wxCheckBox*>(FindWindow(IDC_WAVE_AUTOPLAY)))
            pAuto->SetValue(m_pDlg->m_bAutoPlay != FALSE);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_pDlg->OnPlay(); }, IDC_WAVE_PLAY);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_pDlg->OnStop(); }, IDC_WAVE_STOP);
        Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { m_pDlg->OnAutoPlay(e.IsChecked()); }, IDC_WAVE_AUTOPLAY);
        Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
            e.Skip();
            wxString strPath = m_pDlg->GetCurrentlySelectedFilename();
            if (strPath != m_pDlg->GetPreviewPath())
                m_pDlg->OnSelectionChange(strPath);
        });
    }

private:
    CWaveOpenDlg* m_pDlg;
};

wxWindow* CreatePreviewPanel(wxWindow* pParent)
{
    auto* pDlg = dynamic_cast<CWaveOpenDlg*>(pParent);
    if (!pDlg)
        pDlg = dynamic_cast<CWaveOpenDlg*>(wxGetTopLevelParent(pParent));
    return pDlg ? pDlg->CreatePanel(pParent) : nullptr;
}

} // namespace

wxString DescribeWaveFormat(const WAVEFORMATEX* pwfx)
{
    if (!pwfx)
        return wxString();
    ACMFORMATTAGDETAILS details = {};
    details.cbStruct = sizeof(details);
    details.dwFormatTag = pwfx->wFormatTag;
    wxString strName;
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == 0)
        strName = wxString::FromUTF8(details.szFormatTag);
    wxString strChannels = wxString::FromUTF8(LoadStringResource(pwfx->nChannels == 1 ? kMono : kStereo));
    // Ogg Vorbis and Opus have no bits per sample to show.
    if (IsFileFormatTag(pwfx->wFormatTag) && !pwfx->wBitsPerSample)
        return wxString::Format(wxString::FromUTF8(LoadStringResource(kLossyFormatPattern)), strName,
                                (int)pwfx->nSamplesPerSec, strChannels);
    return wxString::Format(wxString::FromUTF8(LoadStringResource(kFormatPattern)), strName,
                            (int)pwfx->nSamplesPerSec, (int)pwfx->wBitsPerSample, strChannels);
}

wxString MakeChooserFilter(const std::string& strFilter)
{
    wxString s = wxString::FromUTF8(strFilter);
    while (s.EndsWith("|"))
        s.RemoveLast();
    wxArrayString parts = wxSplit(s, '|', 0);
    for (size_t i = 1; i < parts.size(); i += 2)
        if (parts[i] == "*.*")
            parts[i] = "*";
    return wxJoin(parts, '|', 0);
}

CWaveOpenDlg::CWaveOpenDlg(wxWindow* pParent, CDirectSoundEngine* pEngine, wxConfigBase* pConfig,
                           const wxString& strTitle)
    : wxFileDialog(pParent, strTitle, wxEmptyString, wxEmptyString,
                   MakeChooserFilter(LoadStringResource(kOpenFilter)), wxFD_OPEN | wxFD_FILE_MUST_EXIST),
      m_nPreviewSample(-1), m_bAutoPlay(TRUE), m_wave(0, nullptr), m_pEngine(pEngine), m_pConfig(pConfig),
      m_timer(this), m_pPanel(nullptr)
{
    if (m_pConfig)
        m_bAutoPlay = m_pConfig->ReadLong(kAutoPlayEntry, 1) != 0;
    SetExtraControlCreator(&CreatePreviewPanel);
    Bind(wxEVT_TIMER, &CWaveOpenDlg::OnTimer, this);
}

CWaveOpenDlg::~CWaveOpenDlg()
{
    m_timer.Stop();
    ClosePreview();
}

wxWindow* CWaveOpenDlg::CreatePanel(wxWindow* pParent)
{
    m_pPanel = new CWaveOpenPanel(pParent, this);
    m_pPanel->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetWindow() == m_pPanel)
            m_pPanel = nullptr;
        e.Skip();
    });
    return m_pPanel;
}

wxWindow* CWaveOpenDlg::GetItem(int nId) const
{
    return m_pPanel ? m_pPanel->FindWindow(nId) : nullptr;
}

int CWaveOpenDlg::ShowModal()
{
    if (m_nPreviewSample < 0 && m_pEngine)
        m_nPreviewSample = m_pEngine->AllocSample();
    m_timer.Start(kServiceMilliseconds);
    int nResult = wxFileDialog::ShowModal();
    m_timer.Stop();
    ClosePreview();
    return nResult;
}

void CWaveOpenDlg::ClosePreview()
{
    if (m_pConfig)
        m_pConfig->Write(kAutoPlayEntry, (long)(m_bAutoPlay ? 1 : 0));
    if (m_pEngine && m_nPreviewSample >= 0)
        m_pEngine->FreeSample(m_nPreviewSample);
    m_nPreviewSample = -1;
    m_wave.Reset();
    m_previewSound.clear();
    m_strPreviewPath.clear();
}

void CWaveOpenDlg::SetField(int nId, const wxString& strText)
{
    if (auto* p = dynamic_cast<wxStaticText*>(GetItem(nId)))
        p->SetLabelText(strText);
}

void CWaveOpenDlg::OnSelectionChange(const wxString& strPath)
{
    m_strPreviewPath = strPath;
    if (m_pEngine && m_nPreviewSample >= 0)
        m_pEngine->UnloadSample(m_nPreviewSample);
    m_wave.Reset();
    m_previewSound.clear();
    for (int nId : {IDC_WAVE_FORMAT, IDC_WAVE_LENGTH, IDC_WAVE_ENGINEER, IDC_WAVE_TITLE})
        SetField(nId, wxString());
    if (strPath.empty() || !wxFileName::FileExists(strPath))
        return;
    // Only the header and the INFO list are read, whatever the file's size;
    // the sound itself is streamed from the file as it plays.
    {
        CReadOnlyFile file(strPath.fn_str());
        if (file.GetFd() < 0)
            return;
        CFileStream image(file.GetFd(), 0, file.m_cbSize);
        BYTE abHead[16] = {};
        if (SniffSoundFile(abHead, image.Read(abHead, sizeof(abHead))) != SOUNDFILE_NONE) {
            PreviewSoundFile(file);
            return;
        }
        image.Seek(0, STREAM_SEEK_SET);
        DWORD dwDataOffset = 0;
        if (!ReadWaveLayout(&image, m_wave, &dwDataOffset) || !m_wave.m_pFormat) {
            m_wave.Reset();
            return;
        }
    }
    const WAVEFORMATEX* pwfx = m_wave.m_pFormat;
    double dSeconds = pwfx->nAvgBytesPerSec ? (double)m_wave.m_cbData / pwfx->nAvgBytesPerSec : 0.0;
    SetField(IDC_WAVE_FORMAT, DescribeWaveFormat(pwfx));
    SetField(IDC_WAVE_LENGTH, wxString::Format(wxString::FromUTF8(LoadStringResource(kLengthPattern)), dSeconds));
    SetField(IDC_WAVE_ENGINEER, InfoText(m_wave, "IENG"));
    SetField(IDC_WAVE_TITLE, InfoText(m_wave, "INAM"));
    if (!m_pEngine || m_nPreviewSample < 0)
        return;
    if (m_pEngine->LoadSampleFile(m_nPreviewSample, strPath.fn_str(), TRUE, 1, 0) != LOAD_OK)
        return;
    if (m_bAutoPlay)
        OnPlay();
}

// FLAC, Ogg, Opus, AIFF, CAF and MP3: what the file says of itself, and
// its first seconds decoded into memory for the engine.
void CWaveOpenDlg::PreviewSoundFile(CReadOnlyFile& file)
{
    CSndFileStream sound(new CFileStream(file.GetFd(), 0, file.m_cbSize), TRUE, 16);
    if (!sound.IsOpen())
        return;
    const SoundFileInfo& info = sound.GetInfo();
    wxString strChannels = wxString::FromUTF8(LoadStringResource(info.wChannels == 1 ? kMono : kStereo));
    wxString strName = wxString::FromUTF8(info.strFormat);
    SetField(IDC_WAVE_FORMAT,
             info.wBits ? wxString::Format(wxString::FromUTF8(LoadStringResource(kFormatPattern)), strName,
                                           (int)info.dwRate, (int)info.wBits, strChannels)
                        : wxString::Format(wxString::FromUTF8(LoadStringResource(kLossyFormatPattern)), strName,
                                           (int)info.dwRate, strChannels));
    SetField(IDC_WAVE_LENGTH, wxString::Format(wxString::FromUTF8(LoadStringResource(kLengthPattern)),
                                               (double)info.nFrames / info.dwRate));
    // The panel's one field for a person: a file's artist where a wave has its engineer.
    SetField(IDC_WAVE_ENGINEER, wxString::FromUTF8(info.strArtist));
    SetField(IDC_WAVE_TITLE, wxString::FromUTF8(info.strTitle));
    if (!m_pEngine || m_nPreviewSample < 0)
        return;
    const WAVEFORMATEX* pwfx = sound.GetFormat();
    m_previewSound.resize((size_t)std::min<ULONGLONG>(info.nFrames, (ULONGLONG)kPreviewSeconds * info.dwRate) *
                          pwfx->nBlockAlign);
    DWORD cbGot = 0, cb = 1;
    while (cb && cbGot < m_previewSound.size()) {
        cb = sound.Read(m_previewSound.data() + cbGot, (DWORD)m_previewSound.size() - cbGot);
        cbGot += cb;
    }
    m_previewSound.resize(cbGot);
    if (m_previewSound.empty() ||
        m_pEngine->LoadSampleData(m_nPreviewSample, FALSE, pwfx, m_previewSound.data(), cbGot, 1, 0) != LOAD_OK)
        return;
    if (m_bAutoPlay)
        OnPlay();
}

void CWaveOpenDlg::OnPlay()
{
    if (m_pEngine)
        m_pEngine->PlaySample(m_nPreviewSample, 0, SOUND_UNCHANGED, SOUND_UNCHANGED, SOUND_UNCHANGED, FALSE);
}

void CWaveOpenDlg::OnStop()
{
    if (m_pEngine)
        m_pEngine->StopSample(m_nPreviewSample);
}

void CWaveOpenDlg::OnAutoPlay(BOOL bChecked)
{
    m_bAutoPlay = bChecked ? TRUE : FALSE;
}

void CWaveOpenDlg::OnTimer(wxTimerEvent&)
{
    if (!m_pEngine)
        return;
    m_pEngine->ServiceStreams();
    // A file cut short while it plays ends its sound there; the panel says so.
    if (m_nPreviewSample >= 0 && m_pEngine->IsSourceCutShort(m_nPreviewSample))
        SetField(IDC_WAVE_LENGTH, wxString::FromUTF8(LoadStringResource(kCutShort)));
}
