// The document's Export command: the save dialog with its format option,
// then the render with a progress window.
#include "editor/DrumEditorDoc.h"
#include "editor/EditorHost.h"
#include "editor/ExportProgressDlg.h"
#include "model/PatternRender.h"
#include "wavegui/WaveSaveDlg.h"
#include "wave/SoundFileWriter.h"

#include "platform/acm/AcmFormatChoose.h"
#include "wave/WaveFormat.h"
#include "res/ResourceIds.h"

#include <cstring>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

const char* const kExportFormatEntry = "/EXPORT/FORMAT";
const char* const kExportFolderEntry = "/EXPORT/FOLDER";

// A format record as hex digits, extra bytes and all.
wxString FormatToText(const WAVEFORMATEX* pwfx)
{
    wxString strText;
    const BYTE* pb = reinterpret_cast<const BYTE*>(pwfx);
    for (DWORD i = 0; i < GetWaveFormatSize(pwfx); i++)
        strText += wxString::Format("%02x", pb[i]);
    return strText;
}

// The last export's format, if it reads back whole and the codecs still
// make it from wfxRender: settings are the user's file and may be stale.
std::vector<BYTE> RememberedFormat(wxConfigBase* pConfig, const WAVEFORMATEX& wfxRender)
{
    std::vector<BYTE> format;
    wxString strText = pConfig ? pConfig->Read(kExportFormatEntry, wxString()) : wxString();
    if (strText.length() % 2 != 0 || strText.length() / 2 < sizeof(WAVEFORMATEX) || strText.length() > 2 * 1024)
        return {};
    for (size_t i = 0; i < strText.length(); i += 2) {
        unsigned long ul = 0;
        if (!strText.Mid(i, 2).ToULong(&ul, 16))
            return {};
        format.push_back((BYTE)ul);
    }
    if (GetWaveFormatSize(reinterpret_cast<const WAVEFORMATEX*>(format.data())) != format.size())
        return {};
    std::vector<AcmChooserTag> tags;
    WAVEFORMATEX wfxFrom = wfxRender;
    wfxFrom.cbSize = 0;
    if (!AcmListChooserFormats(&wfxFrom, tags))
        return {};
    for (const AcmChooserTag& tag : tags)
        for (const std::vector<BYTE>& offer : tag.formats)
            if (offer == format)
                return format;
    return {};
}

} // namespace

// The dialog starts in the pattern's folder (a new pattern: where the last
// export went) and with the last export's format, so one choice serves
// every export after it.
void CDrumEditorDoc::OnExport()
{
    // The format offered first: CD quality, rendered at that rate.
    WAVEFORMATEX wfxRender = GetRenderFormat(DEFAULT_OUTPUT_RATE);
    wxConfigBase* pConfig = GetEditorHost()->GetConfig();
    wxFileName name(GetUserReadableName());
    std::vector<BYTE> lastFormat = RememberedFormat(pConfig, wfxRender);
    // The name offered ends as the file the remembered format writes.
    const WAVEFORMATEX* pwfxLast =
        lastFormat.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(lastFormat.data());
    CWaveSaveDlg dlg(GetEditorHost()->GetMainWindow(), &wfxRender, name.GetName() + ContainerExtension(pwfxLast));
    wxString strFolder = GetFilename().empty() ? wxString() : wxFileName(GetFilename()).GetPath();
    if (strFolder.empty() && pConfig)
        strFolder = pConfig->Read(kExportFolderEntry, wxString());
    if (!strFolder.empty() && wxFileName::DirExists(strFolder))
        dlg.SetDirectory(strFolder);
    if (pwfxLast)
        dlg.SetOutputFormat(pwfxLast);
    if (dlg.ShowModal() != wxID_OK)
        return;
    wxString strPath = dlg.GetPath();
    if (strPath.empty())
        return;
    // A name typed without an extension gets the chosen format's (the wave
    // one unless FLAC, Ogg or Opus was chosen); a name ending in .flac, .ogg
    // or .opus asks for that file when no format was chosen.
    if (wxFileName(strPath).GetExt().empty())
        strPath += ContainerExtension(dlg.m_pOutputFormat);
    std::string strError;
    std::vector<BYTE> format =
        PickOutputFormat(strPath.utf8_string().c_str(), dlg.m_pOutputFormat, &wfxRender, strError);
    if (format.empty()) {
        wxMessageBox(wxString::FromUTF8(strError), wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)),
                     wxOK | wxICON_WARNING);
        return;
    }
    if (pConfig) {
        pConfig->Write(kExportFolderEntry, wxFileName(strPath).GetPath());
        if (dlg.m_pOutputFormat)
            pConfig->Write(kExportFormatEntry, FormatToText(dlg.m_pOutputFormat));
    }
    ExportTo(strPath, reinterpret_cast<const WAVEFORMATEX*>(format.data()));
}

BOOL CDrumEditorDoc::ExportTo(const wxString& strPath, const WAVEFORMATEX* pwfxOut)
{
    PatternData data = GetPatternData();
    std::string strTitle = GetUserReadableName().utf8_string();
    std::string strFile = strPath.utf8_string();
    std::string strError;
    BOOL bOk;
    {
        CExportProgressDlg progress(GetEditorHost()->GetMainWindow());
        progress.Show();
        progress.SetPercent(0);
        ExportRequest request;
        request.pData = &data;
        request.pszPath = strFile.c_str();
        request.pwfxOut = pwfxOut;
        request.pszTitle = strTitle.c_str();
        request.progress = [&progress](int nPercent) { progress.SetPercent(nPercent); };
        bOk = ExportPattern(request, strError);
    }
    if (!bOk)
        wxMessageBox(wxString::Format(wxString::FromUTF8(LoadStringResource(IDS_CANNOT_EXPORT)), wxFileName(strPath).GetFullName(),
                                      wxString::FromUTF8(strError)),
                     wxString::FromUTF8(LoadStringResource(IDS_MESSAGE_CAPTION)), wxOK | wxICON_WARNING);
    return bOk;
}
