// Brings a top-level window to the front on request of another process (a
// second start), which the desktop's focus-stealing rules would otherwise
// refuse for a request that carries no fresh time.
#pragma once

class wxTopLevelWindow;

void BringToFront(wxTopLevelWindow* pWindow);
