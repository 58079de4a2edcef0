#include "app/DrumEditorApp.h"

wxIMPLEMENT_APP(CDrumEditorApp);
