#include "editor/Skins.h"

#include "editor/EditorHost.h"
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

// The member's picture at 2 is only named here: most screens never draw it,
// and loading it would cost start-up its time.
void CSkin::Load2x(wxBitmap& member, const std::string& strName)
{
    Picture2x& picture = m_pictures2x[&member];
    picture = Picture2x();
    picture.strName = strName + "2X";
}

const wxBitmap& CSkin::BitmapAt2(const wxBitmap& member)
{
    auto it = m_pictures2x.find(&member);
    if (it == m_pictures2x.end())
        return member;
    Picture2x& picture = it->second;
    if (!picture.bLoaded) {
        picture.bLoaded = true;
        const wxBitmap bmp2x = LoadResourceBitmap(GetModuleInstance(), picture.strName.c_str());
        if (member.IsOk() && bmp2x.IsOk() && bmp2x.GetSize() == 2 * member.GetSize()) {
            picture.bundle = wxBitmapBundle::FromBitmaps(member, bmp2x);
            picture.bmpAt2 = picture.bundle.GetBitmap(2 * member.GetSize());
            picture.bmpAt2.SetScaleFactor(2);
        }
    }
    return picture.bmpAt2.IsOk() ? picture.bmpAt2 : member;
}

void CSkin::Load(int nScheme)
{
    const char* pszSuffix = SchemeSuffix(nScheme);
    // The old objects go before the new ones are attached.
    m_bmpBack = wxBitmap();
    m_palette = wxPalette();
    m_bmpBack = LoadResourceDIB(GetModuleInstance(), (std::string("BACK") + pszSuffix).c_str(), &m_palette);
    Load2x(m_bmpBack, std::string("BACK") + pszSuffix);
    const std::pair<wxBitmap*, const char*> pictures[] = {
        {&m_bmpPlayOff, "PLN"},  {&m_bmpPlayOn, "PLD"},    {&m_bmpProgressFull, "PROF"}, {&m_bmpProgressEmpty, "PROE"},
        {&m_bmpKnob, "KNOB"},    {&m_bmpCellOff, "BUTN"},  {&m_bmpCellOn, "BUTD"},       {&m_bmpSlider, "SLIDER"},
        {&m_bmpCellAccent, "BUTA"}, {&m_bmpCellGhost, "BUTG"},
    };
    for (const auto& [pMember, pszBase] : pictures) {
        Replace(*pMember, pszBase, pszSuffix);
        Load2x(*pMember, std::string(pszBase) + pszSuffix);
    }
    // The pointer belongs to no scheme; it comes with the first one.
    if (!m_bmpTempoPointer.IsOk()) {
        m_bmpTempoPointer = LoadResourceBitmap(GetModuleInstance(), "POS");
        Load2x(m_bmpTempoPointer, "POS");
    }
}

const wxBitmap& SkinAtScale(const wxBitmap& bmp, int nScale)
{
    CEditorHost* pHost = GetEditorHost();
    if (nScale < 2 || !pHost)
        return bmp;
    return pHost->GetSkin().BitmapAt2(bmp);
}

int PixelScaleOf(const wxWindow* pWindow)
{
    return pWindow && pWindow->GetContentScaleFactor() >= 1.5 ? 2 : 1;
}
