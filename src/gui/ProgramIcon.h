// The program's icons from the resources, as wx icons and images.
#pragma once

#include <wx/icon.h>
#include <wx/image.h>

// Icon resource nId (128 the program, 129 the pattern file); an invalid image
// when it is missing or damaged.
wxImage LoadIconImage(int nId);
wxIcon LoadProgramIcon();
