#include "app/DrumEditorApp.h"

// The skins arrive with their generator; until then the view draws plainly.
void CDrumEditorApp::LoadColorScheme(int)
{
}
