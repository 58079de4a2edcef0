// Command ids of the program, and the framework commands they stand beside.
#pragma once

#include "platform/wintypes.h"

#define ID_PLAY 32771
#define ID_FILE_EXPORT 32772
#define ID_RESET_ROW 32774
#define ID_INSERT_WAVE_FILE 32775
#define ID_RESET_ALL 32778
#define ID_SELECT_DEVICE 32780
#define ID_COLOR_SCHEME 32781
#define ID_ACTIVATE_ROW 32782
#define ID_RECORD_INTO_ROW 32800
#define ID_MIDI_NOTE 32801
#define ID_FILE_EXPORT_MIDI 32802
#define ID_FILE_EXPORT_ROWS 32803
#define ID_HELP_KEYBOARD 32810
#define ID_RECORD_ARM 32811
#define ID_COUNT_IN 32812
#define ID_TEMPO_SWING 32820

// Framework command ids as the menu and accelerator resources give them.
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_FILE_SAVE_AS 57604
#define ID_FILE_MRU_FILE1 57616
#define ID_EDIT_UNDO 57643
#define ID_EDIT_REDO 57644
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP_FINDER 57667
#define ID_HELP 57670
#define ID_DEFAULT_HELP 57671

#define WM_SEQUENCER_TICK (WM_USER + 0x100)
// A note came in over MIDI: wParam its three bytes (status, note, velocity
// from the low byte up), lParam when it came (ms on CLOCK_MONOTONIC, low bits).
#define WM_MIDI_IN (WM_USER + 0x101)
// Followed clock: wParam a ClockEvent (midi/ClockFollower.h) or
// MIDI_CLOCK_CHECK, lParam the tempo in hundredths of a BPM.
#define WM_MIDI_CLOCK (WM_USER + 0x102)
#define MIDI_CLOCK_CHECK 100
// A step is heard now: wParam the run it belongs to, lParam its grid step.
#define WM_SHOW_STEP (WM_USER + 0x103)

// The wx command id a resource command id is dispatched as: the stock ids for
// the framework's own commands; the program's own ids, which lie above what
// wx accepts for a menu item, moved down by 0x4000.
int WxCommandId(UINT nResourceId);
