// The editor view: the 640 x 400 surface that shows the pattern, with the
// transport that plays it.
#pragma once

#include "editor/BitmapSlider.h"
#include "editor/Skins.h"
#include "res/ResourceIds.h"
#include "model/PatternFile.h"
#include "model/StepClock.h"
#include "model/TapTempo.h"
#include "platform/msgwin/MsgWin.h"
#include "sound/MMTimer.h"
#include "platform/wintypes.h"

#include <functional>
#include <map>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/window.h>

class CDrumEditorDoc;

// "Swing 66 % on 16ths", as the view shows a swing; empty when straight.
wxString SwingText(LONG nSwing, LONG nSwingNote);

#define VIEW_WIDTH 640
#define VIEW_HEIGHT 400

// The grid on the skin: a band for each row and step, where a click lands;
// what is drawn in a band sits a few pixels inside it.
#define GRID_LEFT 98 // the first step's band
#define GRID_TOP 37  // the first row's band
#define STEP_PITCH 15
#define ROW_PITCH 18
#define GRID_RIGHT 574 // where the row bands end and the sliders begin
#define CELL_INSET_X 4
#define CELL_INSET_Y 2
#define NAME_INSET_Y 3
#define SLIDER_INSET_Y 2
inline int StepLeft(int nStep) { return GRID_LEFT + STEP_PITCH * nStep; }
inline int RowTop(int nRow) { return GRID_TOP + ROW_PITCH * nRow; }

// One copy the transport display makes: the top-left w x h of a skin bitmap
// to (x, y) on the view.
enum TransportSource { TRANSPORT_PROGRESS_FULL, TRANSPORT_PROGRESS_EMPTY, TRANSPORT_PLAY_ON, TRANSPORT_PLAY_OFF };
struct TransportCopy
{
    TransportSource nSource;
    int x, y, w, h;
};

class CDrumEditorView : public wxView, public CMessageTarget
{
public:
    CDrumEditorView();
    ~CDrumEditorView() override;

    bool OnCreate(wxDocument* pDoc, long flags) override;
    bool OnClose(bool bDeleteWindow) override;
    void OnDraw(wxDC* pDC) override;
    void OnUpdate(wxView* pSender, wxObject* pHint) override;
    void OnChangeFilename() override;
    // After every New and Open: the whole view is drawn afresh.
    virtual void OnInitialUpdate();

    CDrumEditorDoc* GetDocument() const;
    wxWindow* GetCanvas() const { return m_pCanvas; }

    // Drawing. Each takes a DC and accepts NULL, meaning the view's own.
    void DrawCell(wxDC* pDC, int row, int step);
    void DrawRowName(wxDC* pDC, int row);
    // nTempo in hundredths of a BPM.
    void DrawTempo(wxDC* pDC, LONG nTempo);
    void DrawTransport(wxDC* pDC);
    void DrawPattern(wxDC* pDC);
    void SyncVolumeSlider(int row);
    void SyncPanSlider(int row);

    // Transport (ViewTransport.cpp).
    void OnPlayStop();
    void StartPlayback();
    void StopPlayback();
    // wRun tells ticks of an earlier Play from those of the current one;
    // lStep numbers the steps of a run from 0.
    void OnSequencerTick(WPARAM wRun, LPARAM lStep);
    // The bar moves to a step when it is heard, not when its tick comes:
    // at once, or by a WM_SHOW_STEP for the time its notes go out.
    void ShowStepWhenHeard(BOOL bCountIn, DWORD nRate);
    void OnShowStep(WPARAM wRun, LPARAM lStep);
    LONGLONG ReadStepCount(DWORD* pnRate);
    LONGLONG TickLead(DWORD nRate) const;
    LONGLONG CountPace(LONGLONG nNow, DWORD nRate) const;
    void AdaptTickLead(LONGLONG nAheadFrames, DWORD nRate);
    void OnAppActivate(BOOL bActive);
    // MIDI (ViewMidi.cpp): the step's hits, clock and Start out at the
    // step's frame (nFrame, the count nNow read at nReadNs); a note in plays
    // its rows.
    // A count-in step (bCountIn) sends nothing; its time is kept for hits
    // played just before the pattern's first step.
    void SendStepMidi(BOOL bCountIn, LONGLONG nFrame, LONGLONG nNow, LONGLONG nReadNs, DWORD nRate, BOOL bFirst);
    void OnMidiIn(WPARAM wBytes, LPARAM lTime);
    void OnMidiClock(WPARAM wEvent, LPARAM lCentiBpm);
    // Live recording (ViewMidi.cpp). Record armed and playing, a hit played
    // in (a note over MIDI, a row's key) is written at the nearest step as
    // heard: a hit up to 30 % of a step late counts for that step. A take
    // (Play to Stop, or to the Record switched off) is one undo step.
    void OnRecordArm();
    void SetRecordArmed(BOOL bArmed);
    BOOL IsRecordArmed() const { return m_bRecordArmed; }
    // The step a hit heard at nHitNs belongs to; -1 when nothing plays.
    int StepOfHit(LONGLONG nHitNs) const;
    void RecordHit(int nRow, LONGLONG nHitNs, int nVelocity);
    void EndTake();
    // A row's key (A for the first row, on to T): the row plays, and is
    // recorded when Record is armed. FALSE for any other key.
    BOOL OnRowKey(int nKeyCode, BOOL bRepeat);
    BOOL m_bRecordArmed = FALSE;
    BOOL m_bTakeOpen = FALSE;
    // Count In: with Record armed, Play first clicks one bar (four beats)
    // and the pattern starts after it.
    BOOL m_bCountIn = FALSE;
    int m_nCountInLeft = 0; // clicks' steps still to come
    int CountInSteps() const;
    BOOL m_bMidiStartDue = FALSE; // Start goes out with the pattern's first step
    // The last steps begun, with when each is heard: where hits are placed.
    struct StepHeard
    {
        DWORD nGridStep;
        LONGLONG nHeardNs;
    };
    StepHeard m_stepsHeard[8] = {};
    int m_nStepsHeard = 0;
    BOOL m_bFollowingClock = FALSE; // a followed clock sets the tempo now
    LONG m_nFollowedTempo = 0;      // its tempo, hundredths of a BPM
    DWORD m_nResumeStep = 0;        // where a clock's Stop left the loop, for Continue
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    // The bar, then the Play button over it.
    static void GetTransportCopies(BOOL bPlaying, DWORD nStep, TransportCopy copies[2]);

    // Mouse editing and row commands (ViewMouse.cpp). A plain click
    // switches a cell off or on; with Shift it steps the hit's level
    // (normal, accent, ghost). bDouble: the second click of a double-click.
    void OnLButtonDown(const wxPoint& point, BOOL bShift = FALSE, BOOL bDouble = FALSE);
    void OnLButtonUp(const wxPoint& point);
    void OnMouseMove(const wxPoint& point);
    void OnRButtonDown(const wxPoint& point);
    void OnActivateRow();
    void OnResetRow();
    void OnResetAll();
    // Reset Row's work on one row, without its step.
    void ResetRowContents(int row);
    void OnInsertWaveFile();
    // Gives a row the sound of a wave file, as Insert Wave File does. A file
    // that is too long or cannot be read is refused with a message and the
    // row keeps its sound.
    BOOL InsertWaveFile(int nRow, const wxString& strPath, int nUndoWhat = IDS_UNDO_INSERT_WAVE);
    // The button went up or the mouse was taken away: a drag that painted
    // cells or turned the knob becomes one step.
    void EndMouseDrags();
    // Undo or redo changed the pattern: everything is drawn afresh, and a
    // running loop keeps its place in the bar.
    void OnPatternRestored();
    // The row whose band holds the point, -1 for none.
    int RowAt(const wxPoint& point) const;
    void OnRecordIntoRow(); // RecordRowCommand.cpp
    void OnMidiNote();      // MidiNoteCommand.cpp
    // nNote 0..127, or -1 for the note of the row's sound.
    void SetRowMidiNote(int nRow, int nNote);
    void OnColorScheme();

    // The groove (GrooveCommand.cpp): the Tempo and Swing dialog, tap
    // tempo, the levels of cells and the swing shown beside the tempo.
    void OnTempoSwing();
    // Tempo in hundredths of a BPM, swing in percent, the swung note 16 or 8;
    // one edit when anything changes.
    void SetGroove(LONG nTempo, LONG nSwing, LONG nSwingNote);
    void TapTempo(LONGLONG nNowNs);
    void OnTempoDisplayClick(BOOL bDouble);
    void OnTypeTempoTimer();
    // The level after nCell's when Shift+click or Shift+Space steps it; an
    // empty cell becomes a normal hit.
    static LONG CycleCellLevel(LONG nCell);
    // A cell switched on while stopped is heard, at its level.
    void AuditionCell(int nRow, LONG nCell);
    void DrawSwing(wxDC* pDC);
    wxRect SwingRect() const;
    CTapTempo m_tapTempo;
    BOOL m_bTypeTempoWaiting = FALSE;
    wxTimer m_typeTempoTimer;

    wxMenu m_menuContext;
    int m_nContextRow;
    BOOL m_bPlaying;
    DWORD m_nCurrentStep; // the step the next tick plays
    DWORD m_nShownStep;   // the step the bar shows: the last one heard
    BOOL m_bTempoDrag;
    // A press on a cell switches it and paints that value on every cell the
    // pointer then passes until the release.
    BOOL m_bPaintDrag;
    LONG m_nPaintValue;
    int m_nPaintedCells;
    int m_xDragAnchor, m_yDragAnchor;
    wxCursor m_hCursor;
    wxCursor m_cursorTempo, m_cursorArrow;
    // Children of the canvas, which owns them; NULL until the view is made.
    CBitmapSlider* m_volumeSliders[ROW_COUNT];
    CBitmapSlider* m_panSliders[ROW_COUNT];

    // The slider notifications (the sliders post them to the canvas).
    void OnHScroll(wxCommandEvent& event);
    // Shows the row menu; tests may take its place.
    std::function<void(wxMenu*, const wxPoint&)> m_fnShowContextMenu;

    // Everything is drawn into a 640 x 400 backing bitmap that the canvas
    // shows. A Draw... routine given NULL draws there and has the canvas
    // show the rectangle it changed: DrawTarget(pDC) gives the DC to draw
    // on, DrawDone(pDC, rect) shows the change when pDC was NULL.
    wxDC* DrawTarget(wxDC* pDC);
    void DrawDone(wxDC* pDC, const wxRect& rect);
    // The whole view is drawn afresh at the next paint.
    void InvalidateView();
    const wxBitmap& GetBackingBitmap();
    void PaintCanvas(wxDC& dc, const wxRegion& update);
    CMMTimer m_timer;
    HWND m_hWnd;    // where the timer posts the ticks
    WPARAM m_wRun;  // counts the Plays; carried by each tick
    CStepClock m_stepClock;
    LONGLONG m_nPaceFrame, m_nPaceNs; // the count and the system clock at Play
    int m_nTickLeadMs;  // how far ahead of its frame a tick is asked for
    int m_nTicksInTime; // ticks in a row that came with time to spare
    // StepClockNow, the count when the engine has none; tests may give another clock.
    LONGLONG (*m_pfnClock)();

    // Editing by keys (ViewKeyboard.cpp). The canvas keeps the keyboard
    // focus; m_nKeyPart is the part of the view the keys work on (ViewKeys.h)
    // and the cursor cell is where they edit the grid.
    int m_nKeyPart = 0;
    int m_nCursorRow = 0, m_nCursorStep = 0;
    void InitKeyboard();
    // A pattern was opened or made: the cursor goes to the first cell and
    // the grid takes the focus.
    void ResetKeyCursor();
    // FALSE when the key is none of the view's.
    BOOL OnViewKey(int nKeyCode, BOOL bShift);
    void SetKeyPart(int nPart);
    void MoveCursor(int row, int step);
    void ShowRowMenuAtCursor();
    // Steps the tempo from the one shown by nDelta, within 90..200.
    void StepTempo(int nDelta);
    // Draws the focus mark of a part (the cursor ring on the grid) when it
    // has the focus; EraseKeyMark takes it away again.
    void DrawKeyMark(wxDC* pDC, int nPart);
    void EraseKeyMark(int nPart);
    wxRect KeyMarkRect(int nPart) const;
    // Cells past the pattern's length: dimmed, with a tip saying why.
    const wxBitmap& DimmedCell(int row, int step, BOOL bOn);
    wxString StepTipAt(const wxPoint& point) const;

    // Pixels to the point of the screen the view is on: at 2 the backing
    // bitmap and every skin picture have twice the resolution, while all
    // places and hit areas stay in points.
    int m_nPixelScale = 1;
    const wxBitmap& Skin(const wxBitmap& bmp) const { return SkinAtScale(bmp, m_nPixelScale); }

    // What a screen reader hears (ViewAccessible.cpp): the part with the
    // keys' focus in words, given to the canvas's accessible object along
    // with the sliders' names and positions.
    wxString DescribeKeyPart() const;
    void UpdateAccessible();

protected:
    wxWindow* m_pCanvas;
    wxBitmap m_bmpBacking;
    wxMemoryDC m_dcBacking;
    bool m_bBackingValid;
    // The knob with each pointer frame ORed over it, made again when the
    // scheme's knob changes.
    wxBitmap m_bmpTempoFace[12];
    wxBitmap m_bmpKnobSeen, m_bmpPointerSeen;
    wxBitmap m_bmpDimSeen;
    std::map<int, wxBitmap> m_dimmedCells;

    void EnsureBacking();
    void CreateSliders();
    void MakeTempoFaces();

    wxDECLARE_DYNAMIC_CLASS(CDrumEditorView);
};
