// Module resources, embedded into the program at build time and found by
// type and name (case-insensitive) or by numeric id, as resources are.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

struct ResourceEntry
{
    const char* pszType;
    const char* pszName; // "#128" for a numeric id
    const unsigned char* pData;
    DWORD cbData;
};

// The embedded table, made at build time; ends with an entry of NULLs.
extern const ResourceEntry g_aResourceTable[];

// Resource types. Numeric ids are passed with MAKEINTRESOURCE.
#define RT_BITMAP "BITMAP"
#define RT_CURSOR "CURSOR"
#define RT_ICON "ICON"
#define RT_MENU "MENU"
#define RT_DIALOG "DIALOG"
#define RT_ACCELERATOR "ACCELERATOR"
#define RT_STRINGS "STRINGS"
#define RT_WAVE "WAVE"

// The program's own module; every resource lives in it.
HINSTANCE GetModuleInstance();

HRSRC FindResource(HINSTANCE hModule, LPCSTR pszName, LPCSTR pszType);
HGLOBAL LoadResource(HINSTANCE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HINSTANCE hModule, HRSRC hResInfo);

// The string table: the text of a string id, "" when the table has none.
std::string LoadStringResource(UINT nId);
// The same with printf arguments filled in; the text's conversions (in the
// table and in every translation) are the ones the caller passes.
std::string FormatStringResource(UINT nId, ...);

// The user's language: every text of the string table, the menus and the
// dialogs passes through this (UTF-8 in, UTF-8 out) as it is loaded. Names
// of files and types never come from those texts. NULL for none.
typedef std::string (*ResourceTextTranslator)(const std::string& strText);
void SetResourceTextTranslator(ResourceTextTranslator pfn);

// Menus, accelerators and dialog templates are small text scripts in res/,
// read into these records.
struct MenuItemDef
{
    std::string strText;
    UINT nId = 0;
    bool bSeparator = false;
    bool bPopup = false;
    bool bGrayed = false;
    bool bCheck = false; // an item that is on or off
    std::vector<MenuItemDef> children;
};
bool LoadMenuResource(UINT nId, std::vector<MenuItemDef>& items);

struct AccelDef
{
    std::string strKey; // "N", "Insert", "Delete", "Back", "F6", ...
    bool bCtrl = false;
    bool bShift = false;
    bool bAlt = false;
    UINT nCommand = 0;
};
bool LoadAcceleratorResource(UINT nId, std::vector<AccelDef>& accels);

struct DialogControlDef
{
    std::string strKind; // DEFPUSHBUTTON, PUSHBUTTON, GROUPBOX, LTEXT, AUTORADIOBUTTON, COMBOBOX, ...
    int nId = -1;
    std::string strText;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<std::string> flags; // GROUP, SUNKEN, TABSTOP, ...
    bool Has(const char* pszFlag) const;
};

struct DialogTemplateDef
{
    std::string strCaption;
    int cx = 0, cy = 0;
    std::vector<std::string> styles; // CAPTION, SYSMENU, MODALFRAME, CHILD, ...
    std::string strFont;
    int nPointSize = 8;
    std::vector<DialogControlDef> controls;
    bool HasStyle(const char* pszStyle) const;
};
bool LoadDialogResource(UINT nId, DialogTemplateDef& dlg);

// Splits one script line into words and quoted texts (C escapes in quotes).
std::vector<std::string> SplitScriptLine(const std::string& line);
