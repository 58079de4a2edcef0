// What the Edit menu calls each kind of undo step: ids of res/strings.txt.
#pragma once

#define IDS_UNDO_MENU 61400        // "&Undo\tCtrl+Z", nothing to undo
#define IDS_REDO_MENU 61401
#define IDS_UNDO_MENU_WHAT 61402   // "&Undo %s\tCtrl+Z"
#define IDS_REDO_MENU_WHAT 61403

#define IDS_UNDO_EDIT 61410
#define IDS_UNDO_CELL 61411
#define IDS_UNDO_PAINT 61412
#define IDS_UNDO_CLEAR 61413
#define IDS_UNDO_TEMPO 61414
#define IDS_UNDO_VOLUME 61415
#define IDS_UNDO_PAN 61416
#define IDS_UNDO_RESET_ROW 61417
#define IDS_UNDO_RESET_ALL 61418
#define IDS_UNDO_ACTIVATE_ROW 61419
#define IDS_UNDO_INSERT_WAVE 61420
#define IDS_UNDO_RECORD 61421
#define IDS_UNDO_DROP_WAVE 61422
#define IDS_UNDO_NEW 61423
