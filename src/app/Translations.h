// The user's language: gettext catalogs read through wxTranslations, chosen
// by LANGUAGE, LC_ALL, LC_MESSAGES and LANG as everywhere on the desktop.
#pragma once

#include <wx/string.h>

#define TRANSLATION_DOMAIN "taktwerk"

// Looks for catalogs (<dir>/<lang>/LC_MESSAGES/taktwerk.mo) in the
// installed data folder (<prefix>/share/locale beside <prefix>/bin) and in
// the build tree beside the program, loads the user's language and hands
// the resources' texts to it. Without a catalog for the language the texts
// stay English.
void SetUpTranslations(const wxString& strExeDir);
