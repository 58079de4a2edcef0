// File > Export Rows... in the running program.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "model/PatternRender.h"

#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

namespace {

std::set<std::string> FilesIn(const std::string& strDir)
{
    std::set<std::string> names;
    if (DIR* p = opendir(strDir.c_str())) {
        while (dirent* e = readdir(p))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(p);
    }
    return names;
}

struct ExportRows : testing::Test
{
    void SetUp() override { FreshPattern(1); }
    void TearDown() override { FreshPattern(); }
};

TEST_F(ExportRows, TheMenuOffersItAfterTheMidiFile)
{
    wxMenu* pFile = GetApp()->GetMainFrame()->GetMenuBar()->GetMenu(0);
    int nMidi = -1, nRows = -1;
    for (size_t i = 0; i < pFile->GetMenuItemCount(); i++) {
        wxMenuItem* pItem = pFile->FindItemByPosition(i);
        if (pItem->GetId() == WxCommandId(ID_FILE_EXPORT_MIDI))
            nMidi = (int)i;
        if (pItem->GetId() == WxCommandId(ID_FILE_EXPORT_ROWS)) {
            nRows = (int)i;
            EXPECT_EQ(pItem->GetItemLabelText(), "Export Rows...");
            EXPECT_EQ(pItem->GetHelp(), "Output one wave file for each row");
        }
    }
    ASSERT_GE(nMidi, 0);
    EXPECT_EQ(nRows, nMidi + 1);
}

TEST_F(ExportRows, EveryRowWithHitsGetsItsFile)
{
    TestDoc()->m_nGrid[0][0] = TestDoc()->m_nGrid[5][4] = 1;
    const std::string strDir = ScratchDir() + "/rows";
    mkdir(strDir.c_str(), 0700);
    ASSERT_TRUE(TestDoc()->ExportRowsTo(wxString::FromUTF8(strDir)));
    EXPECT_EQ(FilesIn(strDir), (std::set<std::string>{"01 Close Hat.wav", "06 Dance Kik.wav"}));
}

TEST_F(ExportRows, CancelWritesNothingAndAFailureSaysWhy)
{
    TestDoc()->m_nGrid[0][0] = 1;
    int nDirDialogs = 0;
    std::string strMessage;
    CDialogCatcher catcher([&](wxDialog* p) {
        if (dynamic_cast<wxDirDialog*>(p)) {
            nDirDialogs++;
            return (int)wxID_CANCEL;
        }
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(p))
            strMessage = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_FILE_EXPORT_ROWS));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
    EXPECT_EQ(nDirDialogs, 1);
    EXPECT_TRUE(strMessage.empty()) << strMessage;

    std::string strFile = ScratchDir() + "/rows-not-a-folder";
    std::ofstream(strFile) << "x";
    EXPECT_FALSE(TestDoc()->ExportRowsTo(wxString::FromUTF8(strFile)));
    EXPECT_NE(strMessage.find("Cannot export to \"rows-not-a-folder\""), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("is not a folder"), std::string::npos) << strMessage;
}

} // namespace
