// Undo and redo in the running program: each kind of edit through the path
// the user takes, the file saved before and after, the modified flag, the
// recovery file, the Edit menu and its keys, and undo under a running
// pattern rendered on the offline device.
#include "ViewTestSupport.h"

#include "gui/CommandIds.h"
#include "app/FileDrop.h"
#include "app/MainFrame.h"
#include "app/RecoveryFile.h"
#include "platform/dsound/DSoundApi.h"
#include "editor/MidiNoteDlg.h"
#include "editor/TrackLengthDlg.h"
#include "res/ResourceIds.h"
#include "sound/BuiltInSamples.h"
#include "wave/LittleEndian.h"

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

namespace {

std::vector<BYTE> FileBytes()
{
    return BuildPatternImage(TestDoc()->GetPatternData());
}

std::vector<BYTE> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// A 22050 Hz mono 16-bit wave whose every sample is nValue: the row's sound
// is then told apart by its level, and where it starts and ends by a step.
std::vector<BYTE> ConstantWave(int nFrames, short nValue)
{
    std::vector<BYTE> data;
    for (int i = 0; i < nFrames; i++)
        PutWord(data, (WORD)nValue);
    std::vector<BYTE> image;
    PutDword(image, MAKEFOURCC('R', 'I', 'F', 'F'));
    PutDword(image, (DWORD)(4 + 24 + 8 + data.size()));
    PutDword(image, MAKEFOURCC('W', 'A', 'V', 'E'));
    PutDword(image, MAKEFOURCC('f', 'm', 't', ' '));
    PutDword(image, 16);
    PutWord(image, WAVE_FORMAT_PCM);
    PutWord(image, 1);
    PutDword(image, 22050);
    PutDword(image, 44100);
    PutWord(image, 2);
    PutWord(image, 16);
    PutDword(image, MAKEFOURCC('d', 'a', 't', 'a'));
    PutDword(image, (DWORD)data.size());
    image.insert(image.end(), data.begin(), data.end());
    return image;
}

std::string WriteWave(const std::string& strName, int nFrames, short nValue)
{
    std::string path = ScratchDir() + "/" + strName;
    std::vector<BYTE> image = ConstantWave(nFrames, nValue);
    std::ofstream(path, std::ios::binary).write((const char*)image.data(), (std::streamsize)image.size());
    return path;
}

wxPoint CellPoint(int row, int step)
{
    return wxPoint(100 + 15 * step, 40 + 18 * row);
}

void Press(const wxPoint& pt) { SendMouse(TestView()->GetCanvas(), wxEVT_LEFT_DOWN, pt); }
void Drag(const wxPoint& pt) { SendMouse(TestView()->GetCanvas(), wxEVT_MOTION, pt, true); }
void Release(const wxPoint& pt) { SendMouse(TestView()->GetCanvas(), wxEVT_LEFT_UP, pt); }

// Answers the New dialog with length button nChoice and OK.
void RunNew(int nChoice)
{
    CDialogCatcher catcher([nChoice](wxDialog* pDlg) {
        auto* pLength = dynamic_cast<CTrackLengthDlg*>(pDlg);
        if (!pLength)
            return (int)wxID_NO; // "save changes?"
        pDlg->CallAfter([pLength, nChoice] {
            dynamic_cast<wxRadioButton*>(pLength->GetItem(1003 + nChoice))->SetValue(true);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            pLength->ProcessWindowEvent(ok);
        });
        return (int)wxID_NONE;
    });
    wxCommandEvent cmd(wxEVT_MENU, wxID_NEW);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
}

void Command(int nId)
{
    wxCommandEvent cmd(wxEVT_MENU, nId);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
}

// A pattern with something everywhere, as the history's first state.
void BusyPattern()
{
    FreshPattern();
    CDrumEditorDoc* pDoc = TestDoc();
    GetApp()->m_rows.LoadBuiltInSamples(GetApp()->m_pEngine);
    for (int r = 0; r < ROW_COUNT; r++)
        for (int s = r % 4; s < 32; s += 4)
            pDoc->m_nGrid[r][s] = 1;
    pDoc->m_nStepPeriod = 200;
    GetApp()->m_rows.m_nVolumePos[2] = 1;
    GetApp()->m_rows.m_nPanPos[3] = 0;
    TestView()->InvalidateView();
    PumpEvents(50);
    pDoc->ResetHistory();
    pDoc->Modify(false);
}

class Undo : public ::testing::Test
{
protected:
    void SetUp() override { BusyPattern(); }
    void TearDown() override
    {
        FreshPattern();
        GetApp()->m_rows.LoadBuiltInSamples(GetApp()->m_pEngine);
        TestDoc()->ResetHistory();
    }
};

struct EditKind
{
    const char* pszName;
    int nWhat;
    std::function<void()> edit;
};

std::vector<EditKind> EditKinds()
{
    static const std::string s_strWave = WriteWave("tone.wav", 4000, 3000);
    return {
        {"cell click", IDS_UNDO_CELL, [] { Press(CellPoint(5, 3)); Release(CellPoint(5, 3)); }},
        {"drag painting", IDS_UNDO_PAINT,
         [] {
             Press(CellPoint(6, 1)); // off: the drag paints
             for (int s = 2; s < 12; s++)
                 Drag(CellPoint(6, s));
             Release(CellPoint(6, 11));
         }},
        {"drag clearing", IDS_UNDO_CLEAR,
         [] {
             Press(CellPoint(0, 0)); // on: the drag clears
             for (int r = 0; r < 8; r++)
                 Drag(CellPoint(r, 0));
             Release(CellPoint(7, 0));
         }},
        {"tempo drag", IDS_UNDO_TEMPO,
         [] {
             Press(wxPoint(590, 20));
             for (int y = 24; y < 60; y += 4)
                 Drag(wxPoint(590, y));
             Release(wxPoint(590, 60));
         }},
        {"volume slider", IDS_UNDO_VOLUME, [] { Click(TestView()->m_volumeSliders[4], wxPoint(2, 7)); PumpEvents(30); }},
        {"pan slider", IDS_UNDO_PAN, [] { Click(TestView()->m_panSliders[4], wxPoint(23, 7)); PumpEvents(30); }},
        {"reset row", IDS_UNDO_RESET_ROW,
         [] {
             TestView()->m_nContextRow = 2;
             Command(WxCommandId(ID_RESET_ROW));
             PumpEvents(30);
         }},
        {"reset all", IDS_UNDO_RESET_ALL, [] { Command(WxCommandId(ID_RESET_ALL)); PumpEvents(30); }},
        {"activate row", IDS_UNDO_ACTIVATE_ROW,
         [] {
             TestView()->m_nContextRow = 1;
             Command(WxCommandId(ID_ACTIVATE_ROW));
         }},
        {"insert wave file", IDS_UNDO_INSERT_WAVE, [] { EXPECT_TRUE(TestView()->InsertWaveFile(8, s_strWave)); }},
        {"midi note", IDS_UNDO_MIDI_NOTE, [] { TestView()->SetRowMidiNote(5, 81); }},
        {"dropped wave", IDS_UNDO_DROP_WAVE,
         [] { EXPECT_TRUE(TestView()->InsertWaveFile(9, s_strWave, IDS_UNDO_DROP_WAVE)); }},
        {"space on the grid", IDS_UNDO_CELL,
         [] {
             TestView()->ResetKeyCursor();
             TestView()->m_nCursorRow = 5;
             TestView()->m_nCursorStep = 6;
             EXPECT_TRUE(TestView()->OnViewKey(WXK_SPACE, FALSE));
         }},
        {"tempo key", IDS_UNDO_TEMPO, [] { EXPECT_TRUE(TestView()->OnViewKey('+', FALSE)); }},
        {"new, 1 bar", IDS_UNDO_NEW, [] { RunNew(0); }},
        {"new, 32 eighths", IDS_UNDO_NEW, [] { RunNew(3); }},
    };
}

TEST_F(Undo, EveryKindOfEditIsOneStepUndoneAndRedoneExactly)
{
    for (const EditKind& kind : EditKinds()) {
        SCOPED_TRACE(kind.pszName);
        BusyPattern();
        CDrumEditorDoc* pDoc = TestDoc();
        const std::vector<BYTE> before = FileBytes();
        kind.edit();
        const std::vector<BYTE> after = FileBytes();
        ASSERT_NE(before, after) << "the edit changed nothing";
        // A fresh New is unchanged, as after the menu's New without undo.
        const bool bChanged = kind.nWhat != IDS_UNDO_NEW;
        EXPECT_EQ(pDoc->IsModified(), bChanged);
        EXPECT_EQ(pDoc->GetHistory().GetStepCount(), 1u) << "one step for the whole edit";
        wxString strName = wxString::FromUTF8(LoadStringResource(kind.nWhat));
        EXPECT_EQ(pDoc->GetUndoMenuText(), "&Undo " + strName + "\tCtrl+Z");
        Command(wxID_UNDO);
        EXPECT_EQ(FileBytes(), before);
        EXPECT_FALSE(pDoc->IsModified()) << "back at the saved state";
        EXPECT_EQ(pDoc->GetRedoMenuText(), "&Redo " + strName + "\tCtrl+Y");
        Command(wxID_REDO);
        EXPECT_EQ(FileBytes(), after);
        EXPECT_EQ(pDoc->IsModified(), bChanged);
        // What the view shows follows: the sliders and the tempo number.
        PumpEvents(30);
        for (int r = 0; r < ROW_COUNT; r++) {
            EXPECT_EQ(TestView()->m_volumeSliders[r]->GetPos(), GetApp()->m_rows.m_nVolumePos[r]) << r;
            EXPECT_EQ(TestView()->m_panSliders[r]->GetPos(), GetApp()->m_rows.m_nPanPos[r]) << r;
        }
        EXPECT_EQ(FileBytes(), after) << "the sliders' own notifications changed nothing";
    }
}

TEST_F(Undo, SavingAfterUndosGivesTheEarlierFileAndRedoingAllTheLaterOne)
{
    CDrumEditorDoc* pDoc = TestDoc();
    const std::string strEarlier = ScratchDir() + "/earlier.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(strEarlier));
    const std::vector<EditKind> kinds = EditKinds();
    int nSteps = 0;
    for (const EditKind& kind : kinds)
        if (kind.nWhat != IDS_UNDO_NEW) {
            kind.edit();
            nSteps++;
        }
    const std::string strLater = ScratchDir() + "/later.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(strLater));
    ASSERT_NE(Slurp(strEarlier), Slurp(strLater));
    for (int i = 0; i < nSteps; i++) {
        EXPECT_TRUE(pDoc->IsModified() == (i > 0));
        ASSERT_TRUE(pDoc->Undo()) << i;
    }
    EXPECT_FALSE(pDoc->GetHistory().CanUndo());
    EXPECT_TRUE(pDoc->IsModified()) << "the file on disk is the later one now";
    const std::string strAgain = ScratchDir() + "/again.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(strAgain));
    EXPECT_EQ(Slurp(strAgain), Slurp(strEarlier));
    for (int i = 0; i < nSteps; i++)
        ASSERT_TRUE(pDoc->Redo()) << i;
    EXPECT_FALSE(pDoc->GetHistory().CanRedo());
    ASSERT_TRUE(pDoc->OnSaveDocument(strAgain));
    EXPECT_EQ(Slurp(strAgain), Slurp(strLater));
}

TEST_F(Undo, UndoInTheMiddleOfADragTakesBackTheDragSoFarAndEndsIt)
{
    CDrumEditorDoc* pDoc = TestDoc();
    const std::vector<BYTE> before = FileBytes();
    Press(CellPoint(6, 1));
    Drag(CellPoint(6, 2));
    Drag(CellPoint(6, 3));
    EXPECT_TRUE(pDoc->IsModified()) << "a drag under way is a change";
    Command(wxID_UNDO);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(TestView()->m_bPaintDrag);
    Drag(CellPoint(6, 4)); // the button is still down, but the drag is over
    Release(CellPoint(6, 4));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(pDoc->GetRedoMenuText(), "&Redo " + wxString::FromUTF8(LoadStringResource(IDS_UNDO_PAINT)) + "\tCtrl+Y");
}

TEST_F(Undo, TheModifiedFlagFollowsTheSavePointAndCloseAsksNothingThere)
{
    CDrumEditorDoc* pDoc = TestDoc();
    int nQuestions = 0;
    CDialogCatcher catcher([&nQuestions](wxDialog*) {
        nQuestions++;
        return (int)wxID_CANCEL;
    });
    Press(CellPoint(4, 4));
    Release(CellPoint(4, 4));
    ASSERT_TRUE(pDoc->OnSaveDocument(ScratchDir() + "/point.tkw"));
    Press(CellPoint(4, 5));
    Release(CellPoint(4, 5));
    EXPECT_TRUE(pDoc->IsModified());
    pDoc->Undo();
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_TRUE(pDoc->OnSaveModified());
    EXPECT_EQ(nQuestions, 0) << "unchanged: no question";
    pDoc->Undo();
    EXPECT_TRUE(pDoc->IsModified()) << "before the save";
    EXPECT_FALSE(pDoc->OnSaveModified()) << "the question was asked and cancelled";
    EXPECT_EQ(nQuestions, 1);
    pDoc->Redo();
    EXPECT_FALSE(pDoc->IsModified());
    pDoc->Redo();
    EXPECT_TRUE(pDoc->IsModified());
    // An edit after undoing past the save point leaves no state that is saved.
    pDoc->Undo();
    pDoc->Undo();
    Press(CellPoint(9, 9));
    Release(CellPoint(9, 9));
    pDoc->Undo();
    EXPECT_TRUE(pDoc->IsModified());
}

// The pattern the recovery file holds, as a pattern file of its own.
std::vector<BYTE> RecoveredPattern()
{
    PatternData data;
    PatternOrigin origin;
    std::string strError;
    EXPECT_TRUE(CRecoveryFile::Load(data, origin, strError)) << strError;
    return BuildPatternImage(data);
}

TEST_F(Undo, TheRecoveryFileIsWrittenAfterUndoAndRedoAsAfterAnEdit)
{
    CDrumEditorDoc* pDoc = TestDoc();
    CRecoveryFile& recovery = GetApp()->GetRecoveryFile();
    if (!recovery.IsArmed())
        GTEST_SKIP() << "recovery is not armed in this run";
    ASSERT_TRUE(pDoc->OnSaveDocument(ScratchDir() + "/saved.tkw"));
    EXPECT_FALSE(CRecoveryFile::Exists());
    Press(CellPoint(1, 1));
    Release(CellPoint(1, 1));
    Press(CellPoint(1, 2));
    Release(CellPoint(1, 2));
    pDoc->Undo(); // still changed: written once the quiet time has passed
    const std::vector<BYTE> afterUndo = FileBytes();
    PumpEvents(CRecoveryFile::s_nQuietMilliseconds + 500);
    ASSERT_TRUE(CRecoveryFile::Exists());
    EXPECT_EQ(RecoveredPattern(), afterUndo);
    pDoc->Redo();
    const std::vector<BYTE> afterRedo = FileBytes();
    PumpEvents(CRecoveryFile::s_nQuietMilliseconds + 500);
    EXPECT_EQ(RecoveredPattern(), afterRedo);
    pDoc->Undo();
    pDoc->Undo(); // the saved state: nothing to recover
    EXPECT_FALSE(CRecoveryFile::Exists());
}

TEST_F(Undo, UndoingNewGivesBackTheFileItsNameAndOpenEndsTheHistory)
{
    CDrumEditorDoc* pDoc = TestDoc();
    const std::string strPath = ScratchDir() + "/named.tkw";
    ASSERT_TRUE(pDoc->OnSaveDocument(strPath));
    const std::vector<BYTE> saved = FileBytes();
    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(strPath));
    Press(CellPoint(2, 2));
    Release(CellPoint(2, 2));
    const std::vector<BYTE> changed = FileBytes();
    RunNew(1);
    EXPECT_EQ(pDoc->m_nBars, 2);
    EXPECT_EQ(GetApp()->GetMainFrame()->GetTitle(), "Untitled - TAKTwerk");
    EXPECT_FALSE(pDoc->IsModified());
    pDoc->Undo();
    EXPECT_EQ(FileBytes(), changed);
    EXPECT_EQ(pDoc->GetFilename(), strPath);
    EXPECT_TRUE(pDoc->IsModified()) << "named.tkw had a change before New";
    EXPECT_EQ(GetApp()->GetMainFrame()->GetTitle(), "named.tkw - TAKTwerk");
    pDoc->Undo();
    EXPECT_EQ(FileBytes(), saved);
    EXPECT_FALSE(pDoc->IsModified());
    pDoc->Redo();
    pDoc->Redo();
    EXPECT_EQ(pDoc->m_nBars, 2);
    EXPECT_EQ(GetApp()->GetMainFrame()->GetTitle(), "Untitled - TAKTwerk");

    ASSERT_TRUE(GetApp()->GetDocManager()->OpenPattern(strPath));
    EXPECT_FALSE(pDoc->GetHistory().CanUndo()) << "another document";
    EXPECT_FALSE(pDoc->GetHistory().CanRedo());
    EXPECT_EQ(FileBytes(), saved);
}

TEST_F(Undo, TheEditMenuAndItsKeysWorkInTheRealFrame)
{
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    wxMenuBar* pBar = pFrame->GetMenuBar();
    ASSERT_EQ(pBar->GetMenuCount(), 3u);
    EXPECT_EQ(pBar->GetMenuLabel(1), "&Edit");
    wxMenu* pEdit = pBar->GetMenu(1);
    auto itemOf = [pEdit](int nId) { return pEdit->FindItem(nId); };
    ASSERT_NE(itemOf(wxID_UNDO), nullptr);
    ASSERT_NE(itemOf(wxID_REDO), nullptr);
    pEdit->UpdateUI(pFrame);
    EXPECT_FALSE(itemOf(wxID_UNDO)->IsEnabled()) << "nothing to undo yet";
    EXPECT_FALSE(itemOf(wxID_REDO)->IsEnabled());
    EXPECT_EQ(itemOf(wxID_UNDO)->GetItemLabel(), "&Undo\tCtrl+Z");

    TestView()->m_nContextRow = 3;
    Command(WxCommandId(ID_RESET_ALL));
    const std::vector<BYTE> after = FileBytes();
    pEdit->UpdateUI(pFrame);
    EXPECT_TRUE(itemOf(wxID_UNDO)->IsEnabled());
    EXPECT_EQ(itemOf(wxID_UNDO)->GetItemLabel(), "&Undo Reset All\tCtrl+Z");
    EXPECT_FALSE(itemOf(wxID_REDO)->IsEnabled());

    pFrame->Raise();
    TestView()->GetCanvas()->SetFocus();
    PumpEvents(100);
    wxUIActionSimulator sim;
    CDrumEditorDoc* pDoc = TestDoc();
    sim.Char('z', wxMOD_CONTROL);
    PumpEvents(200);
    EXPECT_FALSE(pDoc->GetHistory().CanUndo()) << "Ctrl+Z undid exactly one step";
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 0u);
    pEdit->UpdateUI(pFrame);
    EXPECT_EQ(itemOf(wxID_REDO)->GetItemLabel(), "&Redo Reset All\tCtrl+Y");
    EXPECT_TRUE(itemOf(wxID_REDO)->IsEnabled());
    sim.Char('y', wxMOD_CONTROL);
    PumpEvents(200);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 1u) << "Ctrl+Y";
    EXPECT_EQ(FileBytes(), after);
    sim.Char(WXK_BACK, wxMOD_ALT);
    PumpEvents(200);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 0u) << "Alt+Backspace";
    sim.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    PumpEvents(200);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 1u) << "Ctrl+Shift+Z";
    // Through the menu itself: Alt+E opens it, U takes its Undo item.
    sim.Char('e', wxMOD_ALT);
    PumpEvents(300);
    sim.Char('u');
    PumpEvents(300);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 0u) << "Edit > Undo";
    sim.Char(WXK_ESCAPE);
    PumpEvents(100);
}

// MIDI Note... on nRow through the row menu, answered with nNote (-1: the
// note of the row's sound).
void ChooseMidiNote(int nRow, int nNote)
{
    int nDialogs = 0;
    CDialogCatcher catcher([&](wxDialog* p) {
        auto* pDlg = dynamic_cast<CMidiNoteDlg*>(p);
        if (!pDlg)
            return (int)wxID_CANCEL;
        nDialogs++;
        pDlg->m_pNotes->SetSelection(nNote + 1);
        pDlg->TransferDataFromWindow();
        return (int)wxID_OK;
    });
    TestView()->m_nContextRow = nRow;
    Command(WxCommandId(ID_MIDI_NOTE));
    EXPECT_EQ(nDialogs, 1);
}

// The pattern as Export MIDI File writes it.
std::vector<BYTE> ExportedMidi()
{
    const std::string strPath = ScratchDir() + "/undo.mid";
    EXPECT_TRUE(TestDoc()->ExportMidiTo(wxString::FromUTF8(strPath)));
    return Slurp(strPath);
}

TEST_F(Undo, ARowsMidiNoteIsAStepAndMidiExportFollowsItsUndo)
{
    CDrumEditorDoc* pDoc = TestDoc();
    CRowBank& rows = GetApp()->m_rows;
    CMainFrame* pFrame = GetApp()->GetMainFrame();
    wxMenu* pEdit = pFrame->GetMenuBar()->GetMenu(1);
    const std::vector<BYTE> fileBefore = FileBytes(), midiBefore = ExportedMidi();

    // Row 5 (the cowbell, 56 of its own) plays note 81.
    ChooseMidiNote(4, 81);
    ASSERT_EQ(rows.m_nRowMidiNote[4], 81);
    const std::vector<BYTE> fileAfter = FileBytes(), midiAfter = ExportedMidi();
    ASSERT_NE(midiAfter, midiBefore);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 1u);
    pEdit->UpdateUI(pFrame);
    EXPECT_EQ(pEdit->FindItem(wxID_UNDO)->GetItemLabel(), "&Undo MIDI Note Change\tCtrl+Z");

    Command(wxID_UNDO);
    EXPECT_EQ(rows.m_nRowMidiNote[4], -1);
    EXPECT_EQ(FileBytes(), fileBefore);
    EXPECT_EQ(ExportedMidi(), midiBefore) << "the file is written with the note given back";
    EXPECT_FALSE(pDoc->IsModified());
    pEdit->UpdateUI(pFrame);
    EXPECT_EQ(pEdit->FindItem(wxID_REDO)->GetItemLabel(), "&Redo MIDI Note Change\tCtrl+Y");

    Command(wxID_REDO);
    EXPECT_EQ(rows.m_nRowMidiNote[4], 81);
    EXPECT_EQ(FileBytes(), fileAfter);
    EXPECT_EQ(ExportedMidi(), midiAfter);
    EXPECT_TRUE(pDoc->IsModified());

    // The note the row has already is no step, through the menu or not.
    ASSERT_TRUE(pDoc->OnSaveDocument(ScratchDir() + "/note.tkw"));
    ChooseMidiNote(4, 81);
    TestView()->SetRowMidiNote(4, 81);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 1u);
    EXPECT_FALSE(pDoc->GetHistory().CanRedo());
    EXPECT_FALSE(pDoc->IsModified());
    // Back to the sound's own note is a step too, and undone to the saved one.
    ChooseMidiNote(4, -1);
    EXPECT_EQ(rows.m_nRowMidiNote[4], -1);
    EXPECT_EQ(pDoc->GetHistory().GetPosition(), 2u);
    EXPECT_TRUE(pDoc->IsModified());
    Command(wxID_UNDO);
    EXPECT_EQ(rows.m_nRowMidiNote[4], 81);
    EXPECT_FALSE(pDoc->IsModified()) << "the saved state";
}

TEST_F(Undo, UndoingAStepBeforeANoteOrOneThatChangedItGivesTheNoteOfThatState)
{
    CDrumEditorDoc* pDoc = TestDoc();
    CRowBank& rows = GetApp()->m_rows;
    Press(CellPoint(7, 1));
    Release(CellPoint(7, 1));
    TestView()->SetRowMidiNote(7, 40);
    TestView()->SetRowMidiNote(3, 0);
    const std::vector<BYTE> withNotes = FileBytes();

    // Reset Row and Reset All keep the notes, and so do their undos.
    TestView()->m_nContextRow = 7;
    Command(WxCommandId(ID_RESET_ROW));
    EXPECT_EQ(rows.m_nRowMidiNote[7], 40);
    Command(WxCommandId(ID_RESET_ALL));
    EXPECT_EQ(rows.m_nRowMidiNote[3], 0);
    Command(wxID_UNDO);
    Command(wxID_UNDO);
    EXPECT_EQ(FileBytes(), withNotes);

    // New gives every row its sound's note; undoing it gives the notes back.
    RunNew(0);
    EXPECT_EQ(rows.m_nRowMidiNote[7], -1);
    EXPECT_EQ(rows.m_nRowMidiNote[3], -1);
    Command(wxID_UNDO);
    EXPECT_EQ(rows.m_nRowMidiNote[7], 40);
    EXPECT_EQ(rows.m_nRowMidiNote[3], 0);
    EXPECT_EQ(FileBytes(), withNotes);

    // A wave file in the row keeps its note, and its undo as well.
    ASSERT_TRUE(TestView()->InsertWaveFile(7, WriteWave("noted.wav", 400, 1500)));
    EXPECT_EQ(rows.m_nRowMidiNote[7], 40);
    Command(wxID_UNDO);
    EXPECT_EQ(FileBytes(), withNotes);

    // Undone past the notes, the row has its old note and the cell stays.
    Command(wxID_UNDO);
    Command(wxID_UNDO);
    EXPECT_EQ(rows.m_nRowMidiNote[7], -1);
    EXPECT_EQ(rows.m_nRowMidiNote[3], -1);
    EXPECT_NE(pDoc->m_nGrid[7][1], 0);
    Command(wxID_UNDO);
    EXPECT_EQ(pDoc->m_nGrid[7][1], 0);
    EXPECT_FALSE(pDoc->IsModified());
    // Redone to the end (the wave file), the notes come back with the rest.
    while (pDoc->GetHistory().CanRedo())
        Command(wxID_REDO);
    EXPECT_EQ(rows.m_nRowMidiNote[7], 40);
    EXPECT_EQ(rows.m_nRowMidiNote[3], 0);
    Command(wxID_UNDO);
    EXPECT_EQ(FileBytes(), withNotes);
}

// A long random run of real edits, undos, redos and saves through the view
// and the menu commands, checked after every operation against the plainest
// model of a history: every state the document has been in, as its file.
void RunViewSession(unsigned seed, int nOperations)
{
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return (int)(rng() % (unsigned)n); };
    static const std::vector<std::string> s_waves = {WriteWave("a.wav", 300, 1000), WriteWave("b.wav", 500, -2000),
                                                     WriteWave("c.wav", 200, 3000)};
    CDrumEditorDoc* pDoc = TestDoc();
    CDrumEditorView* pView = TestView();
    const std::string strSave = ScratchDir() + "/session.tkw";
    std::vector<std::vector<BYTE>> files = {FileBytes()};
    std::vector<int> docOf = {0}; // which document (New makes another) each state belongs to
    std::map<int, long> saved = {{0, 0}};
    size_t nPos = 0;
    int nDocs = 1;
    for (int op = 0; op < nOperations; op++) {
        const size_t nStepsBefore = pDoc->GetHistory().GetPosition();
        const int nBars = pDoc->m_nBars;
        const int r = pick(ROW_COUNT), st = pick(8 * nBars);
        bool bNew = false;
        int nKind = pick(25);
        if (nKind < 5) {
            Command(wxID_UNDO);
            if (nPos > 0)
                nPos--;
        } else if (nKind < 8) {
            Command(wxID_REDO);
            if (nPos + 1 < files.size())
                nPos++;
        } else if (nKind == 8) {
            ASSERT_TRUE(pDoc->OnSaveDocument(strSave));
            saved[docOf[nPos]] = (long)nPos;
        } else {
            switch (nKind) {
            case 9: case 10: Press(CellPoint(r, st)); Release(CellPoint(r, st)); break;
            case 11:
                Press(CellPoint(r, st));
                for (int i = 0; i < 4; i++)
                    Drag(CellPoint(pick(ROW_COUNT), pick(8 * nBars)));
                Release(CellPoint(r, st));
                break;
            case 12: {
                Press(wxPoint(590, 20));
                int y = 20;
                for (int i = 0; i < 3; i++)
                    Drag(wxPoint(590, y += pick(30) - 15));
                Release(wxPoint(590, y));
                break;
            }
            // The release's notification is taken as the toolkit would, at once.
            case 13:
                Click(pView->m_volumeSliders[r], wxPoint(1 + 5 * pick(5), 7));
                wxTheApp->ProcessPendingEvents();
                break;
            case 14:
                Click(pView->m_panSliders[r], wxPoint(1 + 5 * pick(5), 7));
                wxTheApp->ProcessPendingEvents();
                break;
            case 15: pView->m_nContextRow = r; Command(WxCommandId(ID_RESET_ROW)); break;
            case 16: Command(WxCommandId(ID_RESET_ALL)); break;
            case 17: pView->m_nContextRow = r; Command(WxCommandId(ID_ACTIVATE_ROW)); break;
            case 18: ASSERT_TRUE(pView->InsertWaveFile(r, s_waves[pick(3)])); break;
            case 19:
                // A full redraw: every slider posts its position again.
                pView->InvalidateView();
                pView->GetBackingBitmap();
                break;
            case 20: wxTheApp->ProcessPendingEvents(); break; // the redraws' notifications, late
            case 21: if (pick(4) == 0) { RunNew(pick(4)); bNew = true; } break;
            case 22: pView->OnLButtonDown(CellPoint(r, st), TRUE); Release(CellPoint(r, st)); break; // Shift+click
            case 23:
                // What Tempo and Swing and the taps set.
                pView->SetGroove(pick(2) ? 100 * (90 + pick(111)) : TEMPO_EXACT_MIN + pick(26001),
                                 SWING_STRAIGHT_PERCENT + pick(26), pick(2) ? 16 : 8);
                break;
            case 24: pView->SetRowMidiNote(r, pick(129) - 1); break; // also the note it has
            default: Press(CellPoint(r, st)); Release(CellPoint(r, st)); break;
            }
            const std::vector<BYTE> file = FileBytes();
            const bool bStep = pDoc->GetHistory().GetPosition() == nStepsBefore + 1;
            ASSERT_TRUE(bStep || file == files[nPos]) << "a change no step took, seed " << seed << " op " << op << " kind " << nKind;
            if (bStep) {
                for (auto& [nDoc, nSaved] : saved)
                    if (nSaved > (long)nPos)
                        nSaved = -1;
                files.resize(++nPos);
                docOf.resize(nPos);
                files.push_back(file);
                docOf.push_back(bNew ? nDocs++ : docOf[nPos - 1]);
                if (bNew)
                    saved[docOf[nPos]] = (long)nPos;
            }
        }
        ASSERT_EQ(pDoc->GetHistory().GetPosition(), nPos) << "seed " << seed << " op " << op;
        ASSERT_EQ(FileBytes(), files[nPos]) << "seed " << seed << " op " << op;
        ASSERT_EQ(pDoc->IsModified(), saved[docOf[nPos]] != (long)nPos) << "seed " << seed << " op " << op;
    }
}

TEST_F(Undo, RandomRealEditsUndosAndRedosMatchTheReferenceAfterEveryStep)
{
    for (unsigned seed = 1; seed <= 5; seed++) {
        BusyPattern();
        RunViewSession(seed, 1000);
    }
}

// --- Under a running pattern, rendered on the offline device --------------

const DWORD kRate = 22050;

LONGLONG TimeOfFrame(uint64_t nFrame)
{
    return (LONGLONG)(nFrame * 1000000000ull / kRate);
}

// Plays the view on an offline engine: each tick is given by hand at the
// moment its step is due, and the output is rendered up to there.
class UndoWhilePlaying : public Undo
{
protected:
    static LONGLONG s_nNow;

    void SetUp() override
    {
        auto create = [](const GUID*, IDirectSound** pp, void*) -> HRESULT {
            return MixerDirectSoundCreateOffline(kRate, pp);
        };
        m_pEngine = new CDirectSoundEngine(create, nullptr, &MixerDirectSoundGetPlayFrame, &MixerDirectSoundSetPlayFrame);
        static int s_nWindow;
        m_pEngine->Initialize(nullptr, reinterpret_cast<HWND>(&s_nWindow), nullptr, 0);
        CDrumEditorApp* pApp = GetApp();
        m_pSaved = pApp->m_pEngine;
        pApp->m_pEngine = m_pEngine;
        FreshPattern();
        pApp->m_rows.LoadBuiltInSamples(pApp->m_pEngine);
        m_pEngine->EnableDevice(TRUE);
        TestView()->m_pfnClock = [] { return s_nNow; };
        s_nNow = 0;
    }

    void TearDown() override
    {
        CDrumEditorView* pView = TestView();
        if (pView->m_bPlaying)
            pView->StopPlayback();
        pView->m_pfnClock = &StepClockNow;
        PumpEvents(50); // ticks still on their way find the view stopped
        CDrumEditorApp* pApp = GetApp();
        pApp->m_rows.FreeRowSamples(m_pEngine);
        pApp->m_pEngine = m_pSaved;
        delete m_pEngine;
        Undo::TearDown();
    }

    void Render(uint64_t nUntilFrame)
    {
        if (nUntilFrame <= m_out.size() / 2)
            return;
        size_t nFrames = nUntilFrame - m_out.size() / 2;
        std::vector<short> part(nFrames * 2);
        ASSERT_TRUE(MixerDirectSoundRenderOffline(m_pEngine->GetDirectSound(), part.data(), (DWORD)nFrames));
        m_out.insert(m_out.end(), part.begin(), part.end());
    }

    // Where a hit made now starts, ahead of what has been rendered.
    uint64_t Lead()
    {
        ULONGLONG nNow = 0;
        DWORD nRate = 0;
        EXPECT_TRUE(m_pEngine->GetOutputFrame(&nNow, &nRate));
        return nNow - m_out.size() / 2;
    }

    // Renders up to the next step and plays it; returns its frame.
    uint64_t Tick()
    {
        CDrumEditorView* pView = TestView();
        uint64_t nFrame = (uint64_t)pView->m_stepClock.FrameOf(m_nStep);
        uint64_t nLead = Lead();
        Render(nFrame > nLead ? nFrame - nLead : 0);
        s_nNow = TimeOfFrame(nFrame);
        m_steps.push_back(pView->m_nCurrentStep);
        pView->OnSequencerTick(pView->m_wRun, (LPARAM)m_nStep++);
        return nFrame;
    }

    // Halfway to the next step, where the user's undo comes.
    void RenderHalfway()
    {
        uint64_t nNext = (uint64_t)TestView()->m_stepClock.FrameOf(m_nStep) - Lead();
        Render((m_out.size() / 2 + nNext) / 2);
        s_nNow = TimeOfFrame(m_out.size() / 2);
    }

    LONGLONG m_nStep = 0;
    CDirectSoundEngine* m_pEngine = nullptr;
    CDirectSoundEngine* m_pSaved = nullptr;
    std::vector<short> m_out;
    std::vector<DWORD> m_steps;
};
LONGLONG UndoWhilePlaying::s_nNow = 0;

struct Hit
{
    uint64_t nFrame;
    int nLength;
    short nLevel;
};

// What the left channel must hold: every hit's sound from its frame to its
// end, summed, at the gain of one voice.
std::vector<double> ExpectedOutput(const std::vector<Hit>& hits, size_t nFrames, double dGain)
{
    std::vector<double> out(nFrames, 0.0);
    for (const Hit& hit : hits)
        for (uint64_t f = hit.nFrame; f < hit.nFrame + (uint64_t)hit.nLength && f < nFrames; f++)
            out[f] += dGain * hit.nLevel;
    return out;
}

TEST_F(UndoWhilePlaying, ARowTakesItsOldSoundAtItsNextHitAndTheSoundingOneRingsOut)
{
    // Row 0 hits every step (200 ms, 4410 frames); its sounds outlast a step.
    const int kLongFrames = 6000, kShortFrames = 5000;
    const std::string strLong = WriteWave("long.wav", kLongFrames, 2000);
    const std::string strShort = WriteWave("short.wav", kShortFrames, 900);
    CDrumEditorDoc* pDoc = TestDoc();
    CDrumEditorView* pView = TestView();
    pDoc->m_nStepPeriod = 200;
    for (int s = 0; s < 32; s++)
        pDoc->m_nGrid[0][s] = 1;
    ASSERT_TRUE(pView->InsertWaveFile(0, strLong));
    pDoc->ResetHistory();
    int nShown = 0;
    CDialogCatcher noMessages([&nShown](wxDialog*) {
        nShown++;
        return (int)wxID_OK;
    });

    pView->StartPlayback();
    std::vector<Hit> hits;
    auto tickWith = [&](int nLength, short nLevel) { hits.push_back({Tick(), nLength, nLevel}); };
    tickWith(kLongFrames, 2000);
    tickWith(kLongFrames, 2000);
    RenderHalfway();
    ASSERT_TRUE(pView->InsertWaveFile(0, strShort)); // the new sound from the next hit on
    tickWith(kShortFrames, 900);
    tickWith(kShortFrames, 900);
    RenderHalfway();
    ASSERT_TRUE(pDoc->Undo()); // the long one again from the next hit
    tickWith(kLongFrames, 2000);
    tickWith(kLongFrames, 2000);
    RenderHalfway();
    ASSERT_TRUE(pDoc->Redo());
    tickWith(kShortFrames, 900);
    Render(hits.back().nFrame + kLongFrames + 100);
    EXPECT_EQ(nShown, 0);

    // Every hit on its step's frame, one step apart.
    for (size_t i = 0; i < hits.size(); i++)
        EXPECT_EQ(hits[i].nFrame, 4410 * (i + 1)) << i;
    EXPECT_EQ(m_steps, (std::vector<DWORD>{0, 1, 2, 3, 4, 5, 6})) << "no step dropped, no restart";
    // The output is exactly the hits, each rung out to its end: a sound cut
    // off at an undo would show as a jump where none belongs.
    double dGain = (double)m_out[2 * hits[0].nFrame] / 2000.0;
    ASSERT_GT(dGain, 0.3);
    std::vector<double> want = ExpectedOutput(hits, m_out.size() / 2, dGain);
    int nWrong = 0;
    size_t nFirstWrong = 0;
    for (size_t f = 0; f < want.size(); f++)
        if (std::abs(m_out[2 * f] - want[f]) > 2.0 && !nWrong++)
            nFirstWrong = f;
    EXPECT_EQ(nWrong, 0) << "first at frame " << nFirstWrong << ": " << m_out[2 * nFirstWrong] << " for "
                         << want[nFirstWrong];
}

TEST_F(UndoWhilePlaying, TheTempoChangesAtTheNextStepAndTheLoopGoesOn)
{
    CDrumEditorDoc* pDoc = TestDoc();
    CDrumEditorView* pView = TestView();
    pDoc->m_nStepPeriod = 200; // tempo 150
    for (int s = 0; s < 32; s++)
        pDoc->m_nGrid[5][s] = 1;
    // A sound shorter than a step: silence before each hit.
    ASSERT_TRUE(pView->InsertWaveFile(5, WriteWave("tick.wav", 1000, 1500)));
    pDoc->ResetHistory();
    pDoc->m_nStepPeriod = 240; // tempo 125, one step
    pDoc->CommitEdit(IDS_UNDO_TEMPO);

    pView->StartPlayback();
    std::vector<uint64_t> frames;
    frames.push_back(Tick());
    frames.push_back(Tick());
    RenderHalfway();
    ASSERT_TRUE(pDoc->Undo()); // back to 200 ms: the step already due keeps its time
    frames.push_back(Tick());
    frames.push_back(Tick());
    RenderHalfway();
    ASSERT_TRUE(pDoc->Redo());
    frames.push_back(Tick());
    frames.push_back(Tick());
    const uint64_t k240 = 5292, k200 = 4410;
    std::vector<uint64_t> want = {k240, 2 * k240, 3 * k240, 3 * k240 + k200, 3 * k240 + 2 * k200,
                                  4 * k240 + 2 * k200};
    EXPECT_EQ(frames, want);
    EXPECT_EQ(m_steps, (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));
    Render(frames.back() + 2000);
    // Each hit sounds where it was placed.
    for (uint64_t f : frames) {
        EXPECT_EQ(m_out[2 * (f - 1)], 0) << f;
        EXPECT_NE(m_out[2 * f] | m_out[2 * f + 2] | m_out[2 * f + 4], 0) << f;
    }
}

} // namespace
