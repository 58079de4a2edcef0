#include "cli/ToolOptions.h"

#include "cli/WaveTool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

BOOL CToolOptions::Parse(int argc, char** argv, const std::vector<ToolOptionDef>& defs)
{
    m_words.clear();
    m_given.clear();
    BOOL bOptionsEnded = FALSE;
    for (int i = 0; i < argc; i++) {
        std::string strArg = argv[i];
        if (bOptionsEnded || strArg.size() < 3 || strArg.compare(0, 2, "--") != 0) {
            // "--" ends the options, so a file may be called "--x.wav".
            if (!bOptionsEnded && strArg == "--")
                bOptionsEnded = TRUE;
            else
                m_words.push_back(strArg);
            continue;
        }
        size_t nEq = strArg.find('=');
        std::string strName = strArg.substr(0, nEq);
        const ToolOptionDef* pDef = nullptr;
        for (const ToolOptionDef& def : defs)
            if (strName == def.pszName)
                pDef = &def;
        if (!pDef) {
            ToolError("unknown option " + strName);
            return FALSE;
        }
        if (!pDef->bTakesValue) {
            if (nEq != std::string::npos) {
                ToolError(strName + " takes no value");
                return FALSE;
            }
            m_given.push_back({strName, ""});
        } else if (nEq != std::string::npos) {
            m_given.push_back({strName, strArg.substr(nEq + 1)});
        } else if (i + 1 < argc) {
            m_given.push_back({strName, argv[++i]});
        } else {
            ToolError(strName + " needs a value");
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CToolOptions::Has(const char* pszName) const
{
    return Value(pszName) != nullptr;
}

const char* CToolOptions::Value(const char* pszName) const
{
    for (auto it = m_given.rbegin(); it != m_given.rend(); ++it)
        if (it->strName == pszName)
            return it->strValue.c_str();
    return nullptr;
}

BOOL CToolOptions::Number(const char* pszName, DWORD dwMin, DWORD dwMax, DWORD* pdw) const
{
    const char* psz = Value(pszName);
    if (!psz)
        return TRUE;
    char* pEnd = nullptr;
    errno = 0;
    unsigned long ul = strtoul(psz, &pEnd, 10);
    if (!*psz || *pEnd || *psz == '-' || errno || ul < dwMin || ul > dwMax)
        return RefuseValue(pszName, psz,
                           "a whole number from " + std::to_string(dwMin) + " to " + std::to_string(dwMax));
    *pdw = (DWORD)ul;
    return TRUE;
}

BOOL CToolOptions::Choice(const char* pszName, std::initializer_list<DWORD> allowed, DWORD* pdw) const
{
    const char* psz = Value(pszName);
    if (!psz)
        return TRUE;
    std::vector<std::string> items;
    for (DWORD dw : allowed) {
        items.push_back(std::to_string(dw));
        if (items.back() == psz) {
            *pdw = dw;
            return TRUE;
        }
    }
    return RefuseValue(pszName, psz, ListOfChoices(items));
}

BOOL RefuseValue(const char* pszName, const char* pszValue, const std::string& strWhat)
{
    ToolError(std::string("cannot use \"") + pszValue + "\" for " + pszName + ": give " + strWhat);
    return FALSE;
}

std::string ListOfChoices(const std::vector<std::string>& items)
{
    std::string str;
    for (size_t i = 0; i < items.size(); i++) {
        if (i)
            str += i + 1 == items.size() ? " or " : ", ";
        str += items[i];
    }
    return str;
}
