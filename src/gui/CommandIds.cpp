#include "gui/CommandIds.h"

#include <wx/defs.h>

int WxCommandId(UINT nResourceId)
{
    switch (nResourceId) {
    case ID_FILE_NEW: return wxID_NEW;
    case ID_FILE_OPEN: return wxID_OPEN;
    case ID_FILE_SAVE: return wxID_SAVE;
    case ID_FILE_SAVE_AS: return wxID_SAVEAS;
    case ID_FILE_MRU_FILE1: return wxID_FILE1;
    case ID_EDIT_UNDO: return wxID_UNDO;
    case ID_EDIT_REDO: return wxID_REDO;
    case ID_APP_ABOUT: return wxID_ABOUT;
    case ID_APP_EXIT: return wxID_EXIT;
    case ID_HELP: return wxID_HELP;
    case ID_HELP_FINDER: return wxID_HELP_CONTENTS;
    case ID_DEFAULT_HELP: return wxID_HELP_INDEX;
    default:
        // wx takes menu ids only below 0x7FFF; the program's own ids
        // (32771..32782) are moved down, clear of wx's stock ids.
        return nResourceId >= 0x8000 && nResourceId < 0xC000 ? (int)nResourceId - 0x4000 : (int)nResourceId;
    }
}
