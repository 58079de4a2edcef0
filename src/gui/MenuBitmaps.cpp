#include "gui/MenuBitmaps.h"

#include "gui/CommandIds.h"
#include "gui/ResourceBitmap.h"
#include "platform/resources/Resources.h"
#include "res/ResourceIds.h"

#include <algorithm>
#include <wx/artprov.h>
#include <wx/menu.h>

const MenuBitmapDef g_menuBitmapTable[4] = {
    {ID_FILE_NEW, IDB_MENU_NEW, 0},
    {ID_FILE_OPEN, IDB_MENU_OPEN, 0},
    {ID_FILE_SAVE, IDB_MENU_SAVE, 0},
    {ID_HELP, IDB_MENU_HELP, 0},
};

#if defined(__WXGTK__) && defined(TAKTWERK_HAVE_GIO)
#include <dlfcn.h>
#include <glib-object.h>
#endif

namespace {

// GTK 3 shows an item's picture only when the item is told to always show
// it; wx does not tell it. GTK is in the process already, its headers are
// not needed for the one call.
void ShowItemImage(wxMenuItem* pItem, bool bShow)
{
#if defined(__WXGTK__) && defined(TAKTWERK_HAVE_GIO)
    using GetType = GType (*)();
    using SetAlways = void (*)(void*, int);
    static auto pfnType = (GetType)dlsym(RTLD_DEFAULT, "gtk_image_menu_item_get_type");
    static auto pfnSet = (SetAlways)dlsym(RTLD_DEFAULT, "gtk_image_menu_item_set_always_show_image");
    void* pWidget = pItem->GetMenuItem();
    if (pfnType && pfnSet && pWidget && G_TYPE_CHECK_INSTANCE_TYPE(pWidget, pfnType()))
        pfnSet(pWidget, bShow ? 1 : 0);
#else
    (void)pItem;
    (void)bShow;
#endif
}

wxBitmap* LoadMenuBitmap(UINT nId)
{
    if (nId == 0)
        return nullptr;
    return new wxBitmap(LoadResourceBitmap(GetModuleInstance(), MAKEINTRESOURCE(nId)));
}

} // namespace

CMenuBitmaps::CMenuBitmaps() : m_pEntries(nullptr), m_nEntries(0)
{
}

CMenuBitmaps::~CMenuBitmaps()
{
    Free();
}

void CMenuBitmaps::Load(const MenuBitmapDef* pTable, int nCount)
{
    Free();
    m_pEntries = new Entry[nCount];
    m_nEntries = nCount;
    for (int i = 0; i < nCount; i++) {
        m_pEntries[i].nCommand = pTable[i].nCommand;
        m_pEntries[i].pUnchecked = LoadMenuBitmap(pTable[i].nUnchecked);
        m_pEntries[i].pChecked = LoadMenuBitmap(pTable[i].nChecked);
    }
}

void CMenuBitmaps::Free()
{
    for (int i = 0; i < m_nEntries; i++) {
        delete m_pEntries[i].pUnchecked;
        delete m_pEntries[i].pChecked;
    }
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nEntries = 0;
}

// GTK keeps a menu icon's space beside each item.
int CMenuBitmaps::GetMenuCheckSpace()
{
    wxSize size = wxArtProvider::GetSizeHint(wxART_MENU);
    return std::min(size.x, size.y);
}

void CMenuBitmaps::Apply(wxMenuBar* pMenuBar)
{
    Apply(pMenuBar, GetMenuCheckSpace());
}

void CMenuBitmaps::Apply(wxMenuBar* pMenuBar, int nCheckSpace)
{
    if (!pMenuBar)
        return;
    bool bSet = nCheckSpace >= 13;
    for (size_t i = 0; i < pMenuBar->GetMenuCount(); i++)
        Walk(pMenuBar->GetMenu(i), bSet);
}

const CMenuBitmaps::Entry* CMenuBitmaps::Find(int nWxId) const
{
    for (int i = 0; i < m_nEntries; i++)
        if (WxCommandId(m_pEntries[i].nCommand) == nWxId)
            return &m_pEntries[i];
    return nullptr;
}

// GTK makes an item's widget when the item is inserted, with or without a
// picture; so an item whose picture changes is taken out and put back.
void CMenuBitmaps::Walk(wxMenu* pMenu, bool bSet)
{
    for (size_t pos = 0; pos < pMenu->GetMenuItemCount(); pos++) {
        wxMenuItem* pItem = pMenu->FindItemByPosition(pos);
        if (pItem->IsSubMenu()) {
            Walk(pItem->GetSubMenu(), bSet);
            continue;
        }
        if (pItem->IsSeparator())
            continue;
        const Entry* pEntry = Find(pItem->GetId());
        if (!pEntry)
            continue;
        wxBitmap bmp = bSet && pEntry->pUnchecked && pEntry->pUnchecked->IsOk() ? *pEntry->pUnchecked : wxBitmap();
        bool bHas = pItem->GetBitmap().IsOk();
        if (bHas == bmp.IsOk())
            continue;
        pMenu->Remove(pItem);
        pItem->SetBitmap(bmp);
        pMenu->Insert(pos, pItem);
        ShowItemImage(pItem, bmp.IsOk());
    }
}
