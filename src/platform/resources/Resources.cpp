#include "platform/resources/Resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace {

// The module handle only has to be a non-NULL value callers can pass around.
HINSTANCE const s_hModule = reinterpret_cast<HINSTANCE>(const_cast<ResourceEntry*>(g_aResourceTable));

std::string NameOf(LPCSTR pszName)
{
    if (IS_INTRESOURCE(pszName)) {
        std::string name(1, '#');
        name += std::to_string((unsigned)(uintptr_t)pszName);
        return name;
    }
    return pszName;
}

bool NameMatches(const char* pszStored, const std::string& name)
{
    return strcasecmp(pszStored, name.c_str()) == 0;
}

std::string ResourceText(LPCSTR pszName, LPCSTR pszType)
{
    HRSRC h = FindResource(s_hModule, pszName, pszType);
    if (!h)
        return {};
    const auto* p = reinterpret_cast<const ResourceEntry*>(h);
    return std::string(reinterpret_cast<const char*>(p->pData), p->cbData);
}

std::vector<std::vector<std::string>> ScriptLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words = SplitScriptLine(line);
        if (!words.empty())
            lines.push_back(std::move(words));
    }
    return lines;
}

bool IsNumber(const std::string& s)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtol(s.c_str(), &end, 0);
    return *end == 0;
}

int ToInt(const std::string& s)
{
    return (int)std::strtol(s.c_str(), nullptr, 0);
}

bool ParseMenu(const std::vector<std::vector<std::string>>& lines, size_t& i, std::vector<MenuItemDef>& items)
{
    while (i < lines.size()) {
        const auto& w = lines[i++];
        if (w[0] == "END")
            return true;
        MenuItemDef item;
        if (w[0] == "POPUP" && w.size() >= 2) {
            item.bPopup = true;
            item.strText = w[1];
            if (!ParseMenu(lines, i, item.children))
                return false;
        } else if (w[0] == "SEPARATOR") {
            item.bSeparator = true;
        } else if (w[0] == "ITEM" && w.size() >= 3 && IsNumber(w[2])) {
            item.strText = w[1];
            item.nId = (UINT)ToInt(w[2]);
            item.bGrayed = w.size() > 3 && w[3] == "GRAYED";
            item.bCheck = w.size() > 3 && w[3] == "CHECK";
        } else {
            return false;
        }
        items.push_back(std::move(item));
    }
    return true;
}

} // namespace

HINSTANCE GetModuleInstance()
{
    return s_hModule;
}

HRSRC FindResource(HINSTANCE hModule, LPCSTR pszName, LPCSTR pszType)
{
    if (hModule != s_hModule || !pszName || !pszType)
        return nullptr;
    std::string name = NameOf(pszName);
    std::string type = NameOf(pszType);
    for (const ResourceEntry* p = g_aResourceTable; p->pszType; p++) {
        if (NameMatches(p->pszType, type) && NameMatches(p->pszName, name))
            return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(p));
    }
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC hResInfo)
{
    if (!hResInfo)
        return nullptr;
    return const_cast<unsigned char*>(reinterpret_cast<const ResourceEntry*>(hResInfo)->pData);
}

LPVOID LockResource(HGLOBAL hResData)
{
    return hResData;
}

DWORD SizeofResource(HINSTANCE, HRSRC hResInfo)
{
    return hResInfo ? reinterpret_cast<const ResourceEntry*>(hResInfo)->cbData : 0;
}

namespace {

ResourceTextTranslator s_pfnTranslate = nullptr;

std::string Translated(const std::string& str)
{
    return s_pfnTranslate && !str.empty() ? s_pfnTranslate(str) : str;
}

void TranslateMenu(std::vector<MenuItemDef>& items)
{
    for (MenuItemDef& item : items) {
        item.strText = Translated(item.strText);
        TranslateMenu(item.children);
    }
}

} // namespace

void SetResourceTextTranslator(ResourceTextTranslator pfn)
{
    s_pfnTranslate = pfn;
}

std::string LoadStringResource(UINT nId)
{
    static std::once_flag s_once;
    static std::map<UINT, std::string> s_table;
    std::call_once(s_once, [] {
        for (const auto& w : ScriptLines(ResourceText(MAKEINTRESOURCE(1), RT_STRINGS))) {
            if (w.size() >= 2 && IsNumber(w[0]))
                s_table[(UINT)ToInt(w[0])] = w[1];
        }
    });
    auto it = s_table.find(nId);
    if (it == s_table.end())
        return std::string();
    // The document template's string holds the file type's names.
    return nId == 128 ? it->second : Translated(it->second);
}

std::string FormatStringResource(UINT nId, ...)
{
    const std::string strFormat = LoadStringResource(nId);
    va_list args, again;
    va_start(args, nId);
    va_copy(again, args);
    const int n = vsnprintf(nullptr, 0, strFormat.c_str(), args);
    va_end(args);
    std::string strOut;
    if (n > 0) {
        strOut.resize((size_t)n + 1);
        vsnprintf(&strOut[0], strOut.size(), strFormat.c_str(), again);
        strOut.resize((size_t)n);
    }
    va_end(again);
    return strOut;
}

bool LoadMenuResource(UINT nId, std::vector<MenuItemDef>& items)
{
    items.clear();
    auto lines = ScriptLines(ResourceText(MAKEINTRESOURCE(nId), RT_MENU));
    if (lines.empty())
        return false;
    size_t i = 0;
    if (!ParseMenu(lines, i, items))
        return false;
    TranslateMenu(items);
    return true;
}

bool LoadAcceleratorResource(UINT nId, std::vector<AccelDef>& accels)
{
    accels.clear();
    auto lines = ScriptLines(ResourceText(MAKEINTRESOURCE(nId), RT_ACCELERATOR));
    for (const auto& w : lines) {
        // KEY COMMAND [CONTROL] [SHIFT] [ALT]
        if (w.size() < 2 || !IsNumber(w[1]))
            return false;
        AccelDef a;
        a.strKey = w[0];
        a.nCommand = (UINT)ToInt(w[1]);
        for (size_t k = 2; k < w.size(); k++) {
            a.bCtrl |= w[k] == "CONTROL";
            a.bShift |= w[k] == "SHIFT";
            a.bAlt |= w[k] == "ALT";
        }
        accels.push_back(a);
    }
    return !accels.empty();
}

bool DialogControlDef::Has(const char* pszFlag) const
{
    for (const auto& f : flags)
        if (f == pszFlag)
            return true;
    return false;
}

bool DialogTemplateDef::HasStyle(const char* pszStyle) const
{
    for (const auto& s : styles)
        if (s == pszStyle)
            return true;
    return false;
}

bool LoadDialogResource(UINT nId, DialogTemplateDef& dlg)
{
    dlg = DialogTemplateDef();
    auto lines = ScriptLines(ResourceText(MAKEINTRESOURCE(nId), RT_DIALOG));
    if (lines.empty())
        return false;
    for (const auto& w : lines) {
        if (w[0] == "DIALOG" && w.size() >= 3) {
            dlg.cx = ToInt(w[1]);
            dlg.cy = ToInt(w[2]);
        } else if (w[0] == "CAPTION" && w.size() >= 2) {
            dlg.strCaption = Translated(w[1]);
        } else if (w[0] == "STYLE") {
            dlg.styles.assign(w.begin() + 1, w.end());
        } else if (w[0] == "FONT" && w.size() >= 3) {
            dlg.nPointSize = ToInt(w[1]);
            dlg.strFont = w[2];
        } else if (w[0] == "CONTROL" && w.size() >= 8) {
            // CONTROL KIND ID "TEXT" X Y CX CY [FLAGS...]
            DialogControlDef c;
            c.strKind = w[1];
            c.nId = ToInt(w[2]);
            c.strText = Translated(w[3]);
            c.x = ToInt(w[4]);
            c.y = ToInt(w[5]);
            c.cx = ToInt(w[6]);
            c.cy = ToInt(w[7]);
            c.flags.assign(w.begin() + 8, w.end());
            dlg.controls.push_back(std::move(c));
        } else {
            return false;
        }
    }
    return dlg.cx > 0 && dlg.cy > 0;
}

std::vector<std::string> SplitScriptLine(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '"') {
            std::string word;
            for (i++; i < line.size() && line[i] != '"'; i++) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char e = line[++i];
                    word += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    word += line[i];
                }
            }
            i++;
            words.push_back(word);
        } else {
            size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string::npos)
                end = line.size();
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}
