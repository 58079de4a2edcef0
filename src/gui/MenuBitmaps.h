// Small bitmaps beside menu items (New, Open, Save, Help), put on each time
// the menu bar opens, and taken off where the menu's check-mark space is
// smaller than the 13 x 13 pictures.
#pragma once

#include "platform/wintypes.h"

#include <wx/bitmap.h>

class wxMenu;
class wxMenuBar;

struct MenuBitmapDef
{
    UINT nCommand;   // resource command id
    UINT nUnchecked; // bitmap resource, 0 for none
    UINT nChecked;
};

class CMenuBitmaps
{
public:
    struct Entry
    {
        UINT nCommand;
        wxBitmap* pUnchecked; // owned, may be NULL
        wxBitmap* pChecked;
    };

    CMenuBitmaps();
    ~CMenuBitmaps();

    void Load(const MenuBitmapDef* pTable, int nCount);
    void Apply(wxMenuBar* pMenuBar);
    // The same for a given check-mark space in pixels.
    void Apply(wxMenuBar* pMenuBar, int nCheckSpace);
    void Free();

    // The side of the space a menu item keeps for its mark, in pixels.
    static int GetMenuCheckSpace();

    Entry* m_pEntries;
    int m_nEntries;

private:
    void Walk(wxMenu* pMenu, bool bSet);
    const Entry* Find(int nWxId) const;
};

// New, Open, Save and Help.
extern const MenuBitmapDef g_menuBitmapTable[4];
