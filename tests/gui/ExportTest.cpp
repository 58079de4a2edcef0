// Export from the real menu: the save dialog with its format panel, the
// chooser behind Options (cancelled, then used twice), the progress window
// and the file it leaves; and a failure that says why.
#include "GuiTestSupport.h"

#include "gui/CommandIds.h"
#include "app/DocManager.h"
#include "app/MainFrame.h"
#include "editor/DrumEditorDoc.h"
#include "editor/ExportProgressDlg.h"
#include "model/PatternRender.h"
#include "wavegui/AcmFormatChooser.h"
#include "wavegui/WaveOpenDlg.h"
#include "wavegui/WaveSaveDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <dlfcn.h>
#include <functional>
#include <memory>

namespace {

CDrumEditorDoc* Doc()
{
    return dynamic_cast<CDrumEditorDoc*>(GetApp()->GetDocManager()->GetCurrentDocument());
}

std::string Soxi(const std::string& strOption, const std::string& strPath)
{
    std::string strOut = ScratchDir() + "/soxi.txt";
    system(("soxi " + strOption + " '" + strPath + "' > '" + strOut + "' 2>/dev/null").c_str());
    std::ifstream in(strOut);
    std::string s;
    std::getline(in, s);
    return s;
}

bool Exists(const std::string& strPath)
{
    struct stat st;
    return stat(strPath.c_str(), &st) == 0;
}

// Counts the progress windows that were shown.
class CProgressWatch : public wxEventFilter
{
public:
    CProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~CProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_SHOW && dynamic_cast<CExportProgressDlg*>(event.GetEventObject()) &&
            static_cast<wxShowEvent&>(event).IsShown())
            m_nShown++;
        return Event_Skip;
    }
    int m_nShown = 0;
};

// Presses the file dialog's Save once its modal loop runs (a response that
// came before would be lost), from a timer inside that loop; presses again
// if the dialog is still up after a while, so a lost press cannot hang.
class CSavePresser : public wxTimer
{
public:
    CSavePresser(wxDialog* pDlg, std::function<void(wxDialog*)> press) : m_pDlg(pDlg), m_press(std::move(press))
    {
        Start(20);
    }
    void Notify() override
    {
        if (!m_pDlg) {
            Stop(); // the dialog is gone
            return;
        }
        if (!m_pDlg->IsModal() || !m_pDlg->IsShown())
            return;
        if (m_nTicks++ % 50 == 0)
            m_press(m_pDlg);
    }

private:
    wxWeakRef<wxDialog> m_pDlg;
    std::function<void(wxDialog*)> m_press;
    int m_nTicks = 0;
};

// The file dialog's own Save, as GTK reports it: the dialog's response
// handler then takes the path and ends the dialog.
void PressSave(wxDialog* pDlg)
{
    using PFN_RESPONSE = void (*)(void* pDialog, int nResponse);
    auto pfnResponse = reinterpret_cast<PFN_RESPONSE>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    ASSERT_NE(pfnResponse, nullptr);
    const int kGtkResponseAccept = -3;
    pfnResponse(pDlg->GetHandle(), kGtkResponseAccept);
}

void PressOptions(wxDialog* pDlg)
{
    wxWindow* pButton = pDlg->FindWindow(IDC_OPTIONS);
    ASSERT_NE(pButton, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, 1018);
    click.SetEventObject(pButton);
    pButton->ProcessWindowEvent(click);
}

// What the chooser does each time it opens: cancel, or pick the first
// format of the tag with this name matching rate and channels.
struct Pick
{
    const char* pszTag; // NULL: cancel
    DWORD dwRate;
    WORD nChannels;
    WORD wBits;
};

} // namespace

TEST(Export, ThroughTheMenuWithOptionsCancelledThenChosenTwice)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nBars = 1;
    pDoc->m_nStepPeriod = 250;
    pDoc->m_nSpeedDivisor = 1;
    std::memset(pDoc->m_nGrid, 0, sizeof(pDoc->m_nGrid));
    pDoc->m_nGrid[5][0] = 1;
    pDoc->m_nGrid[0][2] = 1;
    const std::string strPath = ScratchDir() + "/menu-export.wav";

    const Pick picks[] = {{nullptr, 0, 0, 0}, {"IMA ADPCM", 22050, 2, 4}, {"PCM", 44100, 1, 16}};
    int nChooser = 0;
    std::string strMessage, strDialogTitle, strChooserTitle, strTextFirst, strTextAfterCancel, strTextLast;
    bool bNullAfterCancel = false;
    WAVEFORMATEX wfxChosen = {};
    CProgressWatch watch;
    std::unique_ptr<CSavePresser> pSaveTimer;
    CDialogCatcher catcher([&](wxDialog* pDlg) {
        if (auto* pChooser = dynamic_cast<CFormatChooseDlg*>(pDlg)) {
            const Pick& pick = picks[std::min(nChooser++, 2)];
            strChooserTitle = pChooser->GetTitle().utf8_string();
            if (!pick.pszTag)
                return (int)wxID_CANCEL;
            // Worked before it shows: the hook's answer is what ShowModal
            // returns, and the dialog's state is what the chooser reads.
            {
                for (int t = 0; t < pChooser->GetTagCount(); t++) {
                    if (pChooser->GetTag(t).strName != pick.pszTag)
                        continue;
                    pChooser->SelectTag(t);
                    const auto& formats = pChooser->GetTag(t).formats;
                    for (size_t f = 0; f < formats.size(); f++) {
                        auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(formats[f].data());
                        if (pwfx->nSamplesPerSec == pick.dwRate && pwfx->nChannels == pick.nChannels &&
                            pwfx->wBitsPerSample == pick.wBits) {
                            pChooser->SelectFormat((int)f);
                            break;
                        }
                    }
                }
            }
            return (int)wxID_OK;
        }
        auto* pSave = dynamic_cast<CWaveSaveDlg*>(pDlg);
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
            strMessage = pBox->GetMessage().utf8_string();
        if (!pSave)
            return (int)wxID_OK;
        // The file dialog passes the hook twice: before its panel is made,
        // and again as it shows.
        if (!pSave->FindWindow(IDC_OPTIONS))
            return (int)wxID_NONE;
        strDialogTitle = pSave->GetMessage().utf8_string();
        {
            strTextFirst = pSave->GetFormatText().utf8_string();
            PressOptions(pSave);
            bNullAfterCancel = pSave->m_pOutputFormat == nullptr;
            strTextAfterCancel = pSave->GetFormatText().utf8_string();
            PressOptions(pSave);
            PressOptions(pSave);
            strTextLast = pSave->GetFormatText().utf8_string();
            if (pSave->m_pOutputFormat)
                wfxChosen = *pSave->m_pOutputFormat;
            pSave->SetPath(wxString::FromUTF8(strPath));
        }
        pSaveTimer = std::make_unique<CSavePresser>(pSave, [](wxDialog* p) { PressSave(p); });
        return (int)wxID_NONE;
    });
    wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT));
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    PumpEvents(50);

    EXPECT_EQ(strDialogTitle, "Save Track As");
    EXPECT_EQ(strChooserTitle, "Output Format");
    EXPECT_EQ(nChooser, 3);
    EXPECT_EQ(strTextFirst, "PCM, 44100 Hz, 16 Bits, Stereo");
    EXPECT_TRUE(bNullAfterCancel) << "a cancelled chooser leaves no format";
    EXPECT_EQ(strTextAfterCancel, strTextFirst);
    EXPECT_EQ(strTextLast, "PCM, 44100 Hz, 16 Bits, Mono") << "the second choice wins";
    EXPECT_EQ(wfxChosen.nSamplesPerSec, 44100u);
    EXPECT_EQ(watch.m_nShown, 1) << "the progress window came up";

    EXPECT_EQ(strMessage, "");
    ASSERT_TRUE(Exists(strPath));
    EXPECT_EQ(Soxi("-r", strPath), "44100");
    EXPECT_EQ(Soxi("-c", strPath), "1");
    EXPECT_EQ(Soxi("-s", strPath), "88200") << "one pass of 8 x 250 ms at 44,100 Hz";
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string strTitle = Doc()->GetUserReadableName().utf8_string();
    EXPECT_NE(bytes.str().find("INAM"), std::string::npos);
    EXPECT_NE(bytes.str().find(strTitle), std::string::npos) << "the pattern's title names the track";
}

TEST(Export, CancelWritesNothing)
{
    int nShown = 0;
    CDialogCatcher catcher([&nShown](wxDialog* pDlg) {
        nShown += dynamic_cast<CWaveSaveDlg*>(pDlg) != nullptr;
        return (int)wxID_CANCEL;
    });
    CProgressWatch watch;
    wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT));
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    EXPECT_EQ(nShown, 1);
    EXPECT_EQ(watch.m_nShown, 0);
}

TEST(Export, AFolderThatCannotBeWrittenSaysWhyAndLeavesNothing)
{
    std::string strMessage;
    CDialogCatcher catcher([&strMessage](wxDialog* pDlg) {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDlg))
            strMessage = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    // Root writes anywhere chmod allows nothing; a folder that is a file
    // refuses everyone.
    std::string strBlocker = ScratchDir() + "/not-a-folder";
    std::ofstream(strBlocker) << "x";
    std::string strPath = strBlocker + "/out.wav";
    WAVEFORMATEX wfx = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    EXPECT_FALSE(Doc()->ExportTo(wxString::FromUTF8(strPath), &wfx));
    EXPECT_NE(strMessage.find("Cannot export to \"out.wav\""), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("Not a directory"), std::string::npos) << strMessage;
    EXPECT_FALSE(Exists(strPath));
}

TEST(Export, MenuItemFollowsSaveAsWithItsStatusText)
{
    wxMenuBar* pBar = GetApp()->GetMainFrame()->GetMenuBar();
    ASSERT_NE(pBar, nullptr);
    wxMenu* pFile = pBar->GetMenu(0);
    int nSaveAs = -1, nExport = -1;
    for (size_t i = 0; i < pFile->GetMenuItemCount(); i++) {
        wxMenuItem* pItem = pFile->FindItemByPosition(i);
        if (pItem->GetId() == wxID_SAVEAS)
            nSaveAs = (int)i;
        if (pItem->GetId() == WxCommandId(ID_FILE_EXPORT)) {
            nExport = (int)i;
            EXPECT_EQ(pItem->GetItemLabel(), "&Export");
            EXPECT_EQ(pItem->GetHelp(), "Output to wave file");
        }
    }
    ASSERT_GE(nSaveAs, 0);
    EXPECT_EQ(nExport, nSaveAs + 1);
}

TEST(Export, FormatDescriptionsAndWhatTheChooserOffers)
{
    struct Case
    {
        WAVEFORMATEX wfx;
        const char* pszText;
    };
    const Case cases[] = {
        {{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0}, "PCM, 22050 Hz, 16 Bits, Stereo"},
        {{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0}, "PCM, 8000 Hz, 8 Bits, Mono"},
        {{WAVE_FORMAT_PCM, 4, 44100, 352800, 8, 16, 0}, "PCM, 44100 Hz, 16 Bits, Stereo"},
        {{0x1234, 1, 11025, 11025, 1, 8, 0}, ", 11025 Hz, 8 Bits, Mono"}, // a tag nobody knows
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeWaveFormat(&c.wfx).utf8_string(), c.pszText);

    // Everything offered for the render format really converts from it.
    WAVEFORMATEX wfxRender = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    std::vector<AcmChooserTag> tags;
    ASSERT_TRUE(AcmListChooserFormats(&wfxRender, tags));
    std::vector<std::string> names;
    for (const AcmChooserTag& tag : tags) {
        names.push_back(tag.strName);
        EXPECT_FALSE(tag.formats.empty()) << tag.strName;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PCM", "IEEE Float", "IMA ADPCM", "MS ADPCM", "CCITT A-Law",
                                               "CCITT u-Law", "GSM 6.10", "FLAC", "Ogg Vorbis", "Opus"}))
        << "MPEG layer 3 is read, never written";
    // A chooser with nothing on offer, or no answer, gives 2 and no format.
    CAcmFormatChooser chooser("Output Format", &wfxRender);
    CDialogCatcher catcher([](wxDialog*) { return (int)wxID_CANCEL; });
    EXPECT_EQ(chooser.Run(), 2);
    EXPECT_EQ(chooser.GetResult()->wFormatTag, 0);
}

// Picking a codec keeps the pattern's rate and channels where the codec has
// them, and takes the nearest it has where not; an earlier choice is where
// the chooser opens.
TEST(Export, EachCodecOpensOnTheFormatNearestThePatterns)
{
    struct Case
    {
        const char* pszTag;
        DWORD dwRate;
        WORD nChannels;
        WORD wBits;
    };
    const Case cases[] = {
        {"PCM", 22050, 2, 16},        {"IEEE Float", 22050, 2, 32}, {"IMA ADPCM", 22050, 2, 4},
        {"MS ADPCM", 22050, 2, 4},    {"CCITT A-Law", 22050, 2, 8}, {"CCITT u-Law", 22050, 2, 8},
        {"GSM 6.10", 22050, 1, 0}, // mono only
    };
    WAVEFORMATEX wfxRender = GetRenderFormat(BUILTIN_SAMPLE_RATE);
    ASSERT_EQ(wfxRender.nSamplesPerSec, 22050u);
    ASSERT_EQ(wfxRender.nChannels, 2);
    std::vector<AcmChooserTag> tags;
    ASSERT_TRUE(AcmListChooserFormats(&wfxRender, tags));
    auto selected = [](CFormatChooseDlg& dlg) {
        return reinterpret_cast<const WAVEFORMATEX*>(dlg.GetTag(dlg.m_nTag).formats[dlg.m_nFormat].data());
    };
    auto findTag = [](CFormatChooseDlg& dlg, const char* pszName) {
        for (int t = 0; t < dlg.GetTagCount(); t++)
            if (dlg.GetTag(t).strName == pszName)
                return t;
        return -1;
    };
    CFormatChooseDlg dlg(nullptr, tags, "Output Format", &wfxRender, &wfxRender);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTag);
        int nTag = findTag(dlg, c.pszTag);
        ASSERT_GE(nTag, 0);
        dlg.SelectTag(nTag);
        ASSERT_GE(dlg.m_nFormat, 0);
        const WAVEFORMATEX* pwfx = selected(dlg);
        EXPECT_EQ(pwfx->nSamplesPerSec, c.dwRate);
        EXPECT_EQ(pwfx->nChannels, c.nChannels);
        EXPECT_EQ(pwfx->wBitsPerSample, c.wBits);
    }

    // Opened on an earlier choice: its codec and format, whatever the
    // pattern's; a choice no longer on offer opens on the pattern's.
    int nIma = findTag(dlg, "IMA ADPCM");
    ASSERT_GE(nIma, 0);
    const AcmChooserTag& ima = tags[nIma];
    const std::vector<BYTE>* pEarlier = nullptr;
    for (const std::vector<BYTE>& f : ima.formats) {
        auto* pwfx = reinterpret_cast<const WAVEFORMATEX*>(f.data());
        if (pwfx->nSamplesPerSec == 11025 && pwfx->nChannels == 1)
            pEarlier = &f;
    }
    ASSERT_NE(pEarlier, nullptr);
    CFormatChooseDlg reopened(nullptr, tags, "Output Format", &wfxRender,
                              reinterpret_cast<const WAVEFORMATEX*>(pEarlier->data()));
    EXPECT_EQ(reopened.GetTag(reopened.m_nTag).strName, "IMA ADPCM");
    EXPECT_EQ(selected(reopened)->nSamplesPerSec, 11025u);
    EXPECT_EQ(selected(reopened)->nChannels, 1);
    // Another codec picked from there is near the pattern, not the choice.
    reopened.SelectTag(findTag(reopened, "MS ADPCM"));
    EXPECT_EQ(selected(reopened)->nSamplesPerSec, 22050u);
    EXPECT_EQ(selected(reopened)->nChannels, 2);
    WAVEFORMATEX wfxGone = {0x1234, 2, 22050, 88200, 4, 16, 0};
    CFormatChooseDlg unknown(nullptr, tags, "Output Format", &wfxRender, &wfxGone);
    EXPECT_EQ(unknown.GetTag(unknown.m_nTag).strName, "PCM");
    EXPECT_EQ(selected(unknown)->nSamplesPerSec, 22050u);
}

// One export's choice serves the next: its format (picked by the codec
// alone, so at the pattern's rate and channels) and its folder come back,
// and a saved pattern's dialog starts beside the pattern. A setting that
// makes no format on offer is let go.
TEST(Export, TheLastChoiceAndFolderComeBackAndASavedPatternStartsBesideIt)
{
    CDrumEditorDoc* pDoc = Doc();
    pDoc->m_nBars = 1;
    std::memset(pDoc->m_nGrid, 0, sizeof(pDoc->m_nGrid));
    pDoc->m_nGrid[5][0] = 1;
    const std::string strPatterns = ScratchDir() + "/patterns", strOut = ScratchDir() + "/exports";
    wxFileName::Mkdir(strPatterns, 0700, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(strOut, 0700, wxPATH_MKDIR_FULL);
    wxConfigBase* pConfig = GetApp()->GetConfig();
    ASSERT_NE(pConfig, nullptr);
    pConfig->DeleteGroup("/EXPORT");

    struct Round
    {
        std::string strPatternFile; // empty: an untitled pattern
        const char* pszTagToPick;   // NULL: cancel the chooser
        std::string strSaveAs;
        // seen
        std::string strFolder, strTextFirst, strChooserTag;
        WAVEFORMATEX wfxChooserFormat;
    };
    Round rounds[] = {
        {strPatterns + "/groove.tkw", "IMA ADPCM", strOut + "/first.wav", "", "", "", {}},
        {"", nullptr, strOut + "/second.wav", "", "", "", {}},
        {strPatterns + "/groove.tkw", nullptr, strPatterns + "/third.wav", "", "", "", {}},
    };
    for (Round& r : rounds) {
        SCOPED_TRACE(r.strSaveAs);
        pDoc->SetFilename(wxString::FromUTF8(r.strPatternFile));
        std::unique_ptr<CSavePresser> pSaveTimer;
        CDialogCatcher catcher([&](wxDialog* pDlg) {
            if (auto* pChooser = dynamic_cast<CFormatChooseDlg*>(pDlg)) {
                r.strChooserTag = pChooser->GetTag(pChooser->m_nTag).strName;
                r.wfxChooserFormat = *reinterpret_cast<const WAVEFORMATEX*>(
                    pChooser->GetTag(pChooser->m_nTag).formats[pChooser->m_nFormat].data());
                if (!r.pszTagToPick)
                    return (int)wxID_CANCEL;
                for (int t = 0; t < pChooser->GetTagCount(); t++)
                    if (pChooser->GetTag(t).strName == r.pszTagToPick)
                        pChooser->SelectTag(t);
                return (int)wxID_OK;
            }
            auto* pSave = dynamic_cast<CWaveSaveDlg*>(pDlg);
            if (!pSave)
                return (int)wxID_OK;
            if (!pSave->FindWindow(IDC_OPTIONS))
                return (int)wxID_NONE;
            r.strFolder = pSave->GetDirectory().utf8_string();
            r.strTextFirst = pSave->GetFormatText().utf8_string();
            PressOptions(pSave);
            pSave->SetPath(wxString::FromUTF8(r.strSaveAs));
            pSaveTimer = std::make_unique<CSavePresser>(pSave, [](wxDialog* p) { PressSave(p); });
            return (int)wxID_NONE;
        });
        wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT));
        GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
        PumpEvents(50);
        ASSERT_TRUE(Exists(r.strSaveAs));
        EXPECT_EQ(Soxi("-e", r.strSaveAs), "IMA ADPCM");
        EXPECT_EQ(Soxi("-r", r.strSaveAs), "44100") << "not telephone quality";
        EXPECT_EQ(Soxi("-c", r.strSaveAs), "2");
    }
    EXPECT_EQ(rounds[0].strFolder, strPatterns);
    EXPECT_EQ(rounds[0].strTextFirst, "PCM, 44100 Hz, 16 Bits, Stereo");
    EXPECT_EQ(rounds[0].strChooserTag, "PCM");
    EXPECT_EQ(rounds[1].strFolder, strOut) << "an untitled pattern starts where the last export went";
    EXPECT_EQ(rounds[1].strTextFirst, "IMA ADPCM, 44100 Hz, 4 Bits, Stereo");
    EXPECT_EQ(rounds[1].strChooserTag, "IMA ADPCM") << "the chooser opens on the last choice";
    EXPECT_EQ(rounds[1].wfxChooserFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(rounds[2].strFolder, strPatterns);
    EXPECT_EQ(pConfig->Read("/EXPORT/FOLDER", ""), wxString::FromUTF8(strPatterns));

    // Settings that name no format on offer (damaged, or a codec that is
    // gone) leave the pattern's own.
    for (const char* pszStale : {"zz", "0100", "341202002256000088580100040010000000", "fe"}) {
        SCOPED_TRACE(pszStale);
        pConfig->Write("/EXPORT/FORMAT", pszStale);
        std::string strText;
        CDialogCatcher catcher([&](wxDialog* pDlg) {
            auto* pSave = dynamic_cast<CWaveSaveDlg*>(pDlg);
            if (!pSave || !pSave->FindWindow(IDC_OPTIONS))
                return (int)wxID_NONE;
            strText = pSave->GetFormatText().utf8_string();
            return (int)wxID_CANCEL;
        });
        wxCommandEvent cmd(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT));
        GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
        EXPECT_EQ(strText, "PCM, 44100 Hz, 16 Bits, Stereo");
    }
    pDoc->SetFilename("");
    pConfig->DeleteGroup("/EXPORT");
}
