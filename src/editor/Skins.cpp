#include "editor/Skins.h"

#include "platform/resources/Resources.h"

#include <string>

namespace {

// Replaces a member's bitmap in place, so every pointer to it sees the new one.
void Replace(wxBitmap& member, const char* pszBase, const char* pszSuffix)
{
    member = wxBitmap();
    member = LoadResourceBitmap(GetModuleInstance(), (std::string(pszBase) + pszSuffix).c_str());
}

} // namespace

const char* SchemeSuffix(int nScheme)
{
    switch (nScheme) {
    case SCHEME_CLASSIC: return "CL";
    case SCHEME_TOY: return "PA";
    case SCHEME_DISCO: return "PI";
    default: return "DE";
    }
}

void CSkin::Load(int nScheme)
{
    const char* pszSuffix = SchemeSuffix(nScheme);
    // The old objects go before the new ones are attached.
    m_bmpBack = wxBitmap();
    m_palette = wxPalette();
    m_bmpBack = LoadResourceDIB(GetModuleInstance(), (std::string("BACK") + pszSuffix).c_str(), &m_palette);
    Replace(m_bmpPlayOff, "PLN", pszSuffix);
    Replace(m_bmpPlayOn, "PLD", pszSuffix);
    Replace(m_bmpProgressFull, "PROF", pszSuffix);
    Replace(m_bmpProgressEmpty, "PROE", pszSuffix);
    Replace(m_bmpKnob, "KNOB", pszSuffix);
    Replace(m_bmpCellOff, "BUTN", pszSuffix);
    Replace(m_bmpCellOn, "BUTD", pszSuffix);
    Replace(m_bmpSlider, "SLIDER", pszSuffix);
    // The pointer belongs to no scheme; it comes with the first one.
    if (!m_bmpTempoPointer.IsOk())
        m_bmpTempoPointer = LoadResourceBitmap(GetModuleInstance(), "POS");
}
