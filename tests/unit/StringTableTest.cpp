// The string table: every id once, every message present, and each message
// with arguments takes exactly the ones its caller passes, in order; a text
// edited out of step would otherwise show garbage or fail at run time.
#include "platform/resources/Resources.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace {

// The conversions of a printf format, "%%" left out: "%s%d%s".
std::string Conversions(const std::string& strFormat)
{
    std::string strOut;
    for (size_t i = 0; i < strFormat.size(); i++) {
        if (strFormat[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < strFormat.size() && std::string("0123456789.-+ #l").find(strFormat[j]) != std::string::npos)
            j++;
        if (j < strFormat.size() && strFormat[j] != '%')
            strOut += "%" + strFormat.substr(i + 1, j - i);
        i = j;
    }
    return strOut;
}

TEST(StringTable, EachIdOnce)
{
    std::ifstream in(std::string(TAKTWERK_SOURCE_DIR) + "/res/strings.txt");
    ASSERT_TRUE(in.good());
    std::map<std::string, int> seen;
    std::string strLine;
    while (std::getline(in, strLine)) {
        std::istringstream words(strLine);
        std::string strId;
        words >> strId;
        if (strId.empty() || strId[0] == '#')
            continue;
        EXPECT_EQ(++seen[strId], 1) << "string " << strId << " is in the table twice";
    }
    EXPECT_GT(seen.size(), 40u);
}

TEST(StringTable, MessagesTakeTheArgumentsTheirCallersGive)
{
    struct Case
    {
        UINT nId;
        const char* pszConversions;
    } cases[] = {
        {61206, ""},     {61209, ""},       {61210, "%s%d%d%s"}, {61211, "%.4f"},   {61217, ""},
        {61240, ""},     {61241, ""},       {61242, "%.1f%.1f"}, {61245, ""},       {61300, ""},
        {61301, "%s%s"}, {61302, "%s"},     {61303, "%s%d%s"},   {61304, ""},       {61305, "%s%s"},
        {61306, "%s%s"}, {61307, "%s%s"},   {61308, "%s"},       {61309, "%s"},     {61310, "%s"},
        {61311, ""},     {61312, "%s"},     {61313, "%s"},       {61314, ""},       {61315, "%s"},
        {61316, "%s"},   {61270, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nId);
        std::string strText = LoadStringResource(c.nId);
        EXPECT_FALSE(strText.empty());
        EXPECT_EQ(Conversions(strText), c.pszConversions) << strText;
    }
    // The activation's block name is no message.
    EXPECT_EQ(LoadStringResource(61205), "");
}

} // namespace
