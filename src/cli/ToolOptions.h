// The command lines of taktwerk-wave's commands: words in order, and options
// given as "--name value" or "--name=value". Every refusal is printed on
// stderr in the tool's own words, with what would have been accepted.
#pragma once

#include "platform/wintypes.h"

#include <initializer_list>
#include <string>
#include <vector>

struct ToolOptionDef
{
    const char* pszName; // "--rate"
    BOOL bTakesValue;    // FALSE: a switch such as "--loop"
};

class CToolOptions
{
public:
    // FALSE after saying why: an option it does not know, a value missing or
    // given to a switch.
    BOOL Parse(int argc, char** argv, const std::vector<ToolOptionDef>& defs);

    const std::vector<std::string>& Words() const { return m_words; }
    BOOL Has(const char* pszName) const;
    // The value given last for the option, NULL when it was not given.
    const char* Value(const char* pszName) const;

    // A whole number in dwMin..dwMax; *pdw keeps its value when the option
    // is absent. FALSE after naming the range.
    BOOL Number(const char* pszName, DWORD dwMin, DWORD dwMax, DWORD* pdw) const;
    // One of the allowed values (such as the channel counts 1 and 2).
    BOOL Choice(const char* pszName, std::initializer_list<DWORD> allowed, DWORD* pdw) const;

private:
    struct Given
    {
        std::string strName, strValue;
    };
    std::vector<std::string> m_words;
    std::vector<Given> m_given;
};

// "cannot use "VALUE" for NAME: give WHAT" on stderr; returns FALSE.
BOOL RefuseValue(const char* pszName, const char* pszValue, const std::string& strWhat);

// "8, 16, 24 or 32"
std::string ListOfChoices(const std::vector<std::string>& items);
