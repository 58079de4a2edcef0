#include "wavegui/AcmFormatChooser.h"

#include "wave/WaveFormat.h"
#include "wave/WaveWindows.h"
#include "res/ResourceIds.h"

#include <cstring>
#include <wx/app.h>
#include <wx/choice.h>

#define IDC_FORMAT_TAG 1001
#define IDC_FORMAT 1002

namespace {

// The innermost dialog that runs modally: a chooser opened from the save
// dialog must sit above it, or the file dialog's grab keeps it from input.
// With none, the owner the wave library remembers (the program passes its
// main frame), when that is one of our windows.
wxWindow* ChooserParent(HWND hwndOwner)
{
    wxWindow* pParent = nullptr;
    wxWindow* pOwner = nullptr;
    for (wxWindow* pWindow : wxTopLevelWindows) {
        if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow); pDialog && pDialog->IsModal() && pDialog->IsShown())
            pParent = pDialog;
        if (reinterpret_cast<HWND>(pWindow) == hwndOwner)
            pOwner = pWindow;
    }
    if (pParent)
        return pParent;
    return pOwner ? pOwner : wxTheApp->GetTopWindow();
}

MMRESULT ChooseWithDialog(ACMFORMATCHOOSE* pafmtc, const std::vector<AcmChooserTag>& tags)
{
    const WAVEFORMATEX* pwfxNear = (pafmtc->fdwEnum & ACM_FORMATENUMF_CONVERT) ? pafmtc->pwfxEnum : nullptr;
    const WAVEFORMATEX* pwfxInitial =
        (pafmtc->fdwStyle & ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT) ? pafmtc->pwfx : pwfxNear;
    CFormatChooseDlg dlg(ChooserParent(pafmtc->hwndOwner), tags, pafmtc->pszTitle, pwfxNear, pwfxInitial);
    if (dlg.ShowModal() != wxID_OK || dlg.m_nTag < 0 || dlg.m_nFormat < 0)
        return ACMERR_CANCELED;
    const AcmChooserTag& tag = dlg.GetTag(dlg.m_nTag);
    return AcmStoreChoice(pafmtc, tag, tag.formats[dlg.m_nFormat]);
}

} // namespace

CAcmFormatChooser::CAcmFormatChooser(const char* pszTitle, const WAVEFORMATEX* pwfxEnum,
                                     const WAVEFORMATEX* pwfxInitial)
    : m_abResult(), m_abEnum(), m_strTitle(pszTitle ? pszTitle : ""), m_abInitial(), m_bInitial(false)
{
    AcmSetFormatChooseUi(&ChooseWithDialog);
    std::memset(&m_chooser, 0, sizeof(m_chooser));
    m_chooser.cbStruct = ACMFORMATCHOOSE_SIZE;
    m_chooser.fdwStyle = 0;
    m_chooser.hwndOwner = GetWaveOwnerWindow();
    m_chooser.pwfx = reinterpret_cast<WAVEFORMATEX*>(m_abResult);
    m_chooser.cbwfx = CHOOSER_RESULT_BYTES;
    m_chooser.pszTitle = pszTitle ? m_strTitle.c_str() : nullptr;
    if (pwfxEnum) {
        std::memcpy(m_abEnum, pwfxEnum, sizeof(m_abEnum));
        m_chooser.fdwEnum = ACM_FORMATENUMF_CONVERT;
        m_chooser.pwfxEnum = reinterpret_cast<WAVEFORMATEX*>(m_abEnum);
        // Its extra bytes were not copied: nothing may look for them.
        m_chooser.pwfxEnum->cbSize = 0;
    }
    DWORD cbInitial = pwfxInitial ? GetWaveFormatSize(pwfxInitial) : 0;
    if (cbInitial >= sizeof(WAVEFORMATEX) && cbInitial <= CHOOSER_RESULT_BYTES) {
        std::memcpy(m_abInitial, pwfxInitial, cbInitial);
        m_bInitial = true;
    }
}

CAcmFormatChooser::~CAcmFormatChooser() = default;

int CAcmFormatChooser::Run()
{
    std::memset(m_abResult, 0, sizeof(m_abResult));
    m_chooser.fdwStyle &= ~ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    if (m_bInitial) {
        std::memcpy(m_abResult, m_abInitial, sizeof(m_abResult));
        m_chooser.fdwStyle |= ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    }
    return acmFormatChoose(&m_chooser) == MMSYSERR_NOERROR ? 1 : 2;
}

CFormatChooseDlg::CFormatChooseDlg(wxWindow* pParent, const std::vector<AcmChooserTag>& tags, const char* pszTitle,
                                   const WAVEFORMATEX* pwfxNear, const WAVEFORMATEX* pwfxInitial)
    : CTemplateDialog(pParent, IDD_FORMAT_CHOOSER), m_nTag(-1), m_nFormat(-1), m_tags(tags), m_wfxNear(), m_bNear(pwfxNear != nullptr)
{
    if (pwfxNear)
        std::memcpy(&m_wfxNear, pwfxNear, sizeof(m_wfxNear));
    if (pszTitle)
        SetTitle(wxString::FromUTF8(pszTitle));
    auto* pTags = dynamic_cast<wxChoice*>(GetItem(IDC_FORMAT_TAG));
    auto* pFormats = dynamic_cast<wxChoice*>(GetItem(IDC_FORMAT));
    for (const AcmChooserTag& tag : m_tags)
        pTags->Append(wxString::FromUTF8(tag.strName));
    pTags->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SelectTag(e.GetSelection()); });
    pFormats->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_nFormat = e.GetSelection(); });
    // Opens on the earlier choice, or on the tag and format of the sound to
    // be converted, when they are on offer: OK alone then changes nothing.
    int nTag = 0;
    for (size_t i = 0; pwfxInitial && i < m_tags.size(); i++)
        if (m_tags[i].wTag == pwfxInitial->wFormatTag)
            nTag = (int)i;
    if (!m_tags.empty()) {
        m_nTag = nTag;
        pTags->SetSelection(nTag);
        FillFormats(pwfxInitial && m_tags[nTag].wTag == pwfxInitial->wFormatTag ? pwfxInitial : Near());
    }
}

void CFormatChooseDlg::SelectTag(int nTag)
{
    if (nTag < 0 || nTag >= (int)m_tags.size())
        return;
    m_nTag = nTag;
    dynamic_cast<wxChoice*>(GetItem(IDC_FORMAT_TAG))->SetSelection(nTag);
    FillFormats(Near());
}

void CFormatChooseDlg::SelectFormat(int nFormat)
{
    auto* pFormats = dynamic_cast<wxChoice*>(GetItem(IDC_FORMAT));
    if (nFormat < 0 || nFormat >= (int)pFormats->GetCount())
        return;
    m_nFormat = nFormat;
    pFormats->SetSelection(nFormat);
}

void CFormatChooseDlg::FillFormats(const WAVEFORMATEX* pwfxPreferred)
{
    auto* pFormats = dynamic_cast<wxChoice*>(GetItem(IDC_FORMAT));
    pFormats->Clear();
    m_nFormat = -1;
    const AcmChooserTag& tag = m_tags[m_nTag];
    // The same record when it is there (a codec's formats may differ only
    // in their extra bytes), else the nearest: a tag picked alone keeps the
    // sound's rate and channels where it can.
    int nPick = AcmNearestFormat(tag, pwfxPreferred);
    for (size_t i = 0; i < tag.formats.size(); i++) {
        const WAVEFORMATEX* pwfx = reinterpret_cast<const WAVEFORMATEX*>(tag.formats[i].data());
        pFormats->Append(wxString::FromUTF8(AcmDescribeChoice(pwfx)));
        if (pwfxPreferred && tag.formats[i].size() == GetWaveFormatSize(pwfxPreferred) &&
            std::memcmp(pwfx, pwfxPreferred, tag.formats[i].size()) == 0)
            nPick = (int)i;
    }
    if (nPick >= 0)
        SelectFormat(nPick);
}
