#include "wavegui/WaveSaveDlg.h"

#include "platform/resources/Resources.h"
#include "wave/WaveFormat.h"
#include "wavegui/AcmFormatChooser.h"
#include "wavegui/WaveOpenDlg.h" // DescribeWaveFormat, MakeChooserFilter
#include "res/ResourceIds.h"

#include <cstring>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#define IDC_FORMAT_TEXT 1004
#define IDC_OPTIONS 1018

namespace {

// The panel's controls at their template rectangles.
wxPanel* BuildTemplatePanel(wxWindow* pParent, UINT nTemplateId)
{
    DialogTemplateDef def;
    auto* pPanel = new wxPanel(pParent, wxID_ANY);
    if (!LoadDialogResource(nTemplateId, def))
        return pPanel;
    pPanel->SetMinSize(pPanel->ConvertDialogToPixels(wxSize(def.cx, def.cy)));
    pPanel->SetSize(pPanel->GetMinSize());
    for (const DialogControlDef& c : def.controls) {
        wxPoint pos = pPanel->ConvertDialogToPixels(wxPoint(c.x, c.y));
        wxSize size = pPanel->ConvertDialogToPixels(wxSize(c.cx, c.cy));
        wxString text = wxString::FromUTF8(c.strText);
        int id = c.nId < 0 ? wxID_ANY : c.nId;
        if (c.strKind == "PUSHBUTTON" || c.strKind == "DEFPUSHBUTTON")
            new wxButton(pPanel, id, text, pos, size);
        else if (c.strKind == "GROUPBOX")
            new wxStaticBox(pPanel, id, text, pos, size);
        else if (c.strKind == "LTEXT")
            new wxStaticText(pPanel, id, text, pos, size, wxST_NO_AUTORESIZE);
    }
    return pPanel;
}

std::string LoadText(UINT nId)
{
    return LoadStringResource(nId);
}

} // namespace

CWaveSaveDlg::CWaveSaveDlg(wxWindow* pParent, const WAVEFORMATEX* pwfxCurrent, const wxString& strDefaultName)
    : wxFileDialog(pParent, wxString::FromUTF8(LoadText(IDS_SAVE_TITLE)), wxEmptyString, strDefaultName, wxEmptyString,
                   wxFD_SAVE | wxFD_OVERWRITE_PROMPT),
      m_pOutputFormat(nullptr), m_pCurrentFormat(pwfxCurrent), m_pPanel(nullptr)
{
    SetWildcard(MakeChooserFilter(LoadText(IDS_SAVE_FILTER)));
    SetExtraControlCreator(&CWaveSaveDlg::CreatePanel);
}

CWaveSaveDlg::~CWaveSaveDlg()
{
    delete[] reinterpret_cast<BYTE*>(m_pOutputFormat);
}

wxWindow* CWaveSaveDlg::CreatePanel(wxWindow* pParent)
{
    wxPanel* pPanel = BuildTemplatePanel(pParent, IDD_SAVE_PANEL);
    // The file dialog is the panel's parent: it is this dialog.
    auto* pDlg = dynamic_cast<CWaveSaveDlg*>(pParent);
    if (!pDlg)
        return pPanel;
    pDlg->m_pPanel = pPanel;
    pPanel->Bind(wxEVT_BUTTON, [pDlg](wxCommandEvent&) { pDlg->OnOptions(); }, IDC_OPTIONS);
    const WAVEFORMATEX* pwfx = pDlg->m_pOutputFormat ? pDlg->m_pOutputFormat : pDlg->m_pCurrentFormat;
    if (pwfx)
        pDlg->SetFormatText(pwfx);
    return pPanel;
}

void CWaveSaveDlg::SetFormatText(const WAVEFORMATEX* pwfx)
{
    if (!m_pPanel)
        return;
    if (auto* pText = dynamic_cast<wxStaticText*>(m_pPanel->FindWindow(IDC_FORMAT_TEXT)))
        pText->SetLabel(DescribeWaveFormat(pwfx));
}

wxString CWaveSaveDlg::GetFormatText() const
{
    auto* pText = m_pPanel ? dynamic_cast<wxStaticText*>(m_pPanel->FindWindow(IDC_FORMAT_TEXT)) : nullptr;
    return pText ? pText->GetLabel() : wxString();
}

void CWaveSaveDlg::SetOutputFormat(const WAVEFORMATEX* pwfx)
{
    if (!pwfx) {
        delete[] reinterpret_cast<BYTE*>(m_pOutputFormat);
        m_pOutputFormat = nullptr;
        if (m_pCurrentFormat)
            SetFormatText(m_pCurrentFormat);
        return;
    }
    if (!m_pOutputFormat)
        m_pOutputFormat = reinterpret_cast<WAVEFORMATEX*>(new BYTE[WAVE_SAVE_FORMAT_BYTES]());
    DWORD cb = std::min<DWORD>(GetWaveFormatSize(pwfx), WAVE_SAVE_FORMAT_BYTES);
    std::memset(m_pOutputFormat, 0, WAVE_SAVE_FORMAT_BYTES);
    std::memcpy(m_pOutputFormat, pwfx, cb);
    SetFormatText(m_pOutputFormat);
}

void CWaveSaveDlg::OnOptions()
{
    std::string strTitle = LoadText(IDS_OUTPUT_FORMAT);
    CAcmFormatChooser chooser(strTitle.c_str(), m_pCurrentFormat, m_pOutputFormat);
    if (chooser.Run() != 1)
        return;
    SetOutputFormat(chooser.GetResult());
}
