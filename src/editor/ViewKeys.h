// The editor's own keys: which key does what in which part of the view. The
// view dispatches from this table and the manual's keyboard page lists every
// entry of it, so neither can gain a key the other lacks.
#pragma once

// The parts of the view that Tab moves between, in that order.
enum ViewPart
{
    VIEWPART_GRID,
    VIEWPART_TEMPO,
    VIEWPART_VOLUME, // of the cursor's row
    VIEWPART_PAN,
    VIEWPART_PLAY,
    VIEWPART_COUNT
};
#define IN_PART(p) (1 << (p))
#define IN_SLIDERS (IN_PART(VIEWPART_VOLUME) | IN_PART(VIEWPART_PAN))
#define IN_ROWS (IN_PART(VIEWPART_GRID) | IN_SLIDERS)
#define IN_ALL_PARTS ((1 << VIEWPART_COUNT) - 1)

enum ViewKeyAction
{
    VKEY_CURSOR_LEFT,
    VKEY_CURSOR_RIGHT,
    VKEY_CURSOR_UP,
    VKEY_CURSOR_DOWN,
    VKEY_FIRST_STEP,
    VKEY_LAST_STEP,
    VKEY_BAR_BACK,
    VKEY_BAR_ON,
    VKEY_TOGGLE_CELL,
    VKEY_CLEAR_CELL,
    VKEY_NEXT_PART,
    VKEY_PREVIOUS_PART,
    VKEY_TEMPO_UP,
    VKEY_TEMPO_DOWN,
    VKEY_TEMPO_UP_10,
    VKEY_TEMPO_DOWN_10,
    VKEY_SLIDER_LEFT,
    VKEY_SLIDER_RIGHT,
    VKEY_PLAY_STOP,
    VKEY_ROW_MENU,
    VKEY_CYCLE_LEVEL, // normal, accent, ghost note
    VKEY_TAP_TEMPO,
};

// pszKeys is the key as the manual writes it: modifiers joined by "+", then
// the key ("Shift+Tab", "PageDown"). "+" is the key that types a plus sign
// or the one it shares with "=", and the keypad's plus.
struct ViewKeyDef
{
    const char* pszKeys;
    int nParts;
    ViewKeyAction nAction;
};

inline constexpr ViewKeyDef g_viewKeys[] = {
    {"Left", IN_PART(VIEWPART_GRID), VKEY_CURSOR_LEFT},
    {"Right", IN_PART(VIEWPART_GRID), VKEY_CURSOR_RIGHT},
    {"Up", IN_ROWS, VKEY_CURSOR_UP},
    {"Down", IN_ROWS, VKEY_CURSOR_DOWN},
    {"Home", IN_PART(VIEWPART_GRID), VKEY_FIRST_STEP},
    {"End", IN_PART(VIEWPART_GRID), VKEY_LAST_STEP},
    {"PageUp", IN_PART(VIEWPART_GRID), VKEY_BAR_BACK},
    {"PageDown", IN_PART(VIEWPART_GRID), VKEY_BAR_ON},
    {"Space", IN_PART(VIEWPART_GRID), VKEY_TOGGLE_CELL},
    {"Enter", IN_PART(VIEWPART_GRID), VKEY_TOGGLE_CELL},
    {"Delete", IN_PART(VIEWPART_GRID), VKEY_CLEAR_CELL},
    {"Tab", IN_ALL_PARTS, VKEY_NEXT_PART},
    {"Shift+Tab", IN_ALL_PARTS, VKEY_PREVIOUS_PART},
    {"+", IN_ALL_PARTS, VKEY_TEMPO_UP},
    {"-", IN_ALL_PARTS, VKEY_TEMPO_DOWN},
    {"Shift++", IN_ALL_PARTS, VKEY_TEMPO_UP_10},
    {"Shift+-", IN_ALL_PARTS, VKEY_TEMPO_DOWN_10},
    {"Up", IN_PART(VIEWPART_TEMPO), VKEY_TEMPO_UP},
    {"Down", IN_PART(VIEWPART_TEMPO), VKEY_TEMPO_DOWN},
    {"Shift+Up", IN_PART(VIEWPART_TEMPO), VKEY_TEMPO_UP_10},
    {"Shift+Down", IN_PART(VIEWPART_TEMPO), VKEY_TEMPO_DOWN_10},
    {"Left", IN_SLIDERS, VKEY_SLIDER_LEFT},
    {"Right", IN_SLIDERS, VKEY_SLIDER_RIGHT},
    {"Space", IN_PART(VIEWPART_PLAY), VKEY_PLAY_STOP},
    {"Enter", IN_PART(VIEWPART_PLAY), VKEY_PLAY_STOP},
    {"Menu", IN_ROWS, VKEY_ROW_MENU},
    {"Shift+F10", IN_ROWS, VKEY_ROW_MENU},
    {"Shift+Space", IN_PART(VIEWPART_GRID), VKEY_CYCLE_LEVEL},
    {"Shift+Enter", IN_PART(VIEWPART_GRID), VKEY_CYCLE_LEVEL},
    {"T", IN_ALL_PARTS, VKEY_TAP_TEMPO},
};
