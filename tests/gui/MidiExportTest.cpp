// Export MIDI File and the row command MIDI Note... in the running program.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "editor/MidiNoteDlg.h"
#include "model/MidiFile.h"

#include <fstream>
#include <iterator>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

namespace {

std::vector<BYTE> ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct MidiExport : testing::Test
{
    void SetUp() override { FreshPattern(1); }
    void TearDown() override
    {
        for (int r = 0; r < ROW_COUNT; r++)
            GetApp()->m_rows.m_nRowMidiNote[r] = -1;
        FreshPattern();
    }
};

void Command(UINT nId)
{
    wxCommandEvent event(wxEVT_MENU, WxCommandId(nId));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
}

// Opens MIDI Note... on nRow; pick chooses an entry (or returns Cancel).
struct NoteSeen
{
    int nDialogs = 0;
    wxString strFirst, strCaption;
    int nSelectedAtOpen = -1;
    unsigned nEntries = 0;
};

NoteSeen ChooseNote(int nRow, int nEntry, int nAnswer = wxID_OK)
{
    NoteSeen seen;
    CDialogCatcher catcher([&](wxDialog* p) {
        auto* pDlg = dynamic_cast<CMidiNoteDlg*>(p);
        if (!pDlg)
            return (int)wxID_CANCEL;
        seen.nDialogs++;
        seen.strCaption = pDlg->GetTitle();
        seen.strFirst = pDlg->m_pNotes->GetString(0);
        seen.nEntries = pDlg->m_pNotes->GetCount();
        seen.nSelectedAtOpen = pDlg->m_pNotes->GetSelection();
        if (nAnswer == wxID_OK) {
            pDlg->m_pNotes->SetSelection(nEntry);
            pDlg->TransferDataFromWindow();
        }
        return nAnswer;
    });
    TestView()->m_nContextRow = nRow;
    Command(ID_MIDI_NOTE);
    return seen;
}

TEST_F(MidiExport, TheMenusOfferIt)
{
    wxMenu* pFile = GetApp()->GetMainFrame()->GetMenuBar()->GetMenu(0);
    int nExport = -1, nMidi = -1;
    for (size_t i = 0; i < pFile->GetMenuItemCount(); i++) {
        wxMenuItem* pItem = pFile->FindItemByPosition(i);
        if (pItem->GetId() == WxCommandId(ID_FILE_EXPORT))
            nExport = (int)i;
        if (pItem->GetId() == WxCommandId(ID_FILE_EXPORT_MIDI)) {
            nMidi = (int)i;
            EXPECT_EQ(pItem->GetItemLabelText(), "Export MIDI File...");
            EXPECT_EQ(pItem->GetHelp(), "Output to a standard MIDI file");
        }
    }
    ASSERT_GE(nExport, 0);
    EXPECT_EQ(nMidi, nExport + 1);
    wxMenuItem* pNote = TestView()->m_menuContext.FindItem(WxCommandId(ID_MIDI_NOTE));
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetItemLabelText(), "MIDI Note...");
}

TEST_F(MidiExport, ARowsNoteIsChosenKeptAndGivenBack)
{
    // Row 5 is the cowbell, note 56; entry n + 1 is note n.
    NoteSeen seen = ChooseNote(4, 82);
    ASSERT_EQ(seen.nDialogs, 1);
    EXPECT_EQ(seen.strCaption, "MIDI Note");
    EXPECT_EQ(seen.strFirst, "The note of its sound (56, Cowbell)");
    EXPECT_EQ(seen.nEntries, 129u);
    EXPECT_EQ(seen.nSelectedAtOpen, 0);
    EXPECT_EQ(GetApp()->m_rows.m_nRowMidiNote[4], 81);
    EXPECT_TRUE(TestDoc()->IsModified());
    EXPECT_EQ(TestDoc()->GetPatternData().rows[4].nMidiNote, 81);
    EXPECT_EQ(TestView()->m_nContextRow, -1);

    // It opens on the note chosen; Cancel keeps it.
    TestDoc()->SetModifiedFlag(FALSE);
    seen = ChooseNote(4, 10, wxID_CANCEL);
    EXPECT_EQ(seen.nSelectedAtOpen, 82);
    EXPECT_EQ(GetApp()->m_rows.m_nRowMidiNote[4], 81);
    EXPECT_FALSE(TestDoc()->IsModified());

    // A pattern that brings its own notes sets them; one without gives the
    // rows their sounds' notes back.
    PatternData data = TestDoc()->GetPatternData();
    data.rows[7].nMidiNote = 12;
    data.rows[4].nMidiNote = -1;
    TestDoc()->ApplyPatternData(data);
    EXPECT_EQ(GetApp()->m_rows.m_nRowMidiNote[7], 12);
    EXPECT_EQ(GetApp()->m_rows.m_nRowMidiNote[4], -1);

    ChooseNote(7, 0);
    EXPECT_EQ(GetApp()->m_rows.m_nRowMidiNote[7], -1) << "the first entry follows the sound again";
}

TEST_F(MidiExport, TheWrittenFileIsThePatterns)
{
    TestDoc()->m_nGrid[0][0] = TestDoc()->m_nGrid[9][4] = 1;
    GetApp()->m_rows.m_nRowMidiNote[9] = 57;
    const std::string strPath = ScratchDir() + "/pattern.mid";
    ASSERT_TRUE(TestDoc()->ExportMidiTo(wxString::FromUTF8(strPath)));
    std::vector<BYTE> image = ReadBytes(strPath);
    EXPECT_EQ(image, BuildMidiImage(TestDoc()->GetPatternData()));
    std::string bytes(image.begin(), image.end());
    EXPECT_NE(bytes.find(std::string("\x99\x39\x64", 3)), std::string::npos) << "row 10 on its chosen note";
}

TEST_F(MidiExport, CancelWritesNothingAndAFailureSaysWhy)
{
    int nFileDialogs = 0;
    std::string strMessage;
    CDialogCatcher catcher([&](wxDialog* p) {
        if (auto* pFile = dynamic_cast<wxFileDialog*>(p)) {
            nFileDialogs++;
            EXPECT_EQ(pFile->GetMessage(), "Export MIDI File");
            EXPECT_TRUE(pFile->GetFilename().EndsWith(".mid")) << pFile->GetFilename();
            return (int)wxID_CANCEL;
        }
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(p))
            strMessage = pBox->GetMessage().utf8_string();
        return (int)wxID_OK;
    });
    Command(ID_FILE_EXPORT_MIDI);
    EXPECT_EQ(nFileDialogs, 1);
    EXPECT_TRUE(strMessage.empty());

    std::string strBlocker = ScratchDir() + "/midi-not-a-folder";
    std::ofstream(strBlocker) << "x";
    EXPECT_FALSE(TestDoc()->ExportMidiTo(wxString::FromUTF8(strBlocker + "/out.mid")));
    EXPECT_NE(strMessage.find("Cannot export to \"out.mid\""), std::string::npos) << strMessage;
    EXPECT_NE(strMessage.find("Not a directory"), std::string::npos) << strMessage;
}

} // namespace
