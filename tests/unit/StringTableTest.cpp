// The string table: every id once, every message present, and each message
// with arguments takes exactly the ones its caller passes, in order; a text
// edited out of step would otherwise show garbage or fail at run time.
#include "platform/resources/Resources.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
        // What is wrong with a pattern file, or with saving or exporting one.
        {61600, ""},     {61601, ""},       {61602, ""},         {61603, ""},       {61604, ""},
        {61605, ""},     {61606, ""},       {61607, ""},         {61608, "%d%d%d"}, {61609, "%d"},
        {61610, ""},     {61611, "%s"},     {61612, "%s"},       {61613, "%s"},     {61614, ""},
        {61615, ""},     {61616, "%d"},     {61617, "%d%d%d"},   {61618, "%d"},     {61619, "%d"},
        {61620, ""},     {61621, ""},       {61622, "%s%s"},     {61623, "%d%d"},   {61624, "%d"},
        {61625, "%d"},   {61626, "%d"},     {61627, "%d"},       {61628, "%d"},     {61629, "%d"},
        {61630, "%d"},   {61631, "%d%d"},   {61632, "%d"},       {61633, "%d"},     {61634, "%d"},
        {61635, "%d"},   {61636, "%d%s"},   {61637, "%s"},       {61638, "%s"},     {61639, ""},
        {61650, ""},     {61651, "%s%s"},   {61652, "%s"},       {61653, ""},       {61654, ""},
        {61655, ""},     {61656, ""},       {61657, "%u%u%u%u"}, {61658, ""},       {61659, "%s"},
        {61660, ""},     {61661, ""},       {61662, ""},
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

// A translation takes the same arguments as the English it stands for, in
// the same order, or the message it fills in shows garbage; msgfmt checks
// only the entries marked c-format.
TEST(StringTable, EachTranslationTakesTheArgumentsOfItsEnglish)
{
    std::ifstream in(std::string(TAKTWERK_SOURCE_DIR) + "/po/de.po");
    ASSERT_TRUE(in.good());
    std::vector<std::pair<std::string, std::string>> entries;
    std::string strLine, *pField = nullptr;
    auto quoted = [](const std::string& s) {
        size_t nFirst = s.find('"'), nLast = s.rfind('"');
        return nFirst < nLast ? s.substr(nFirst + 1, nLast - nFirst - 1) : std::string();
    };
    while (std::getline(in, strLine)) {
        if (strLine.rfind("msgid ", 0) == 0) {
            entries.emplace_back(quoted(strLine), "");
            pField = &entries.back().first;
        } else if (strLine.rfind("msgstr ", 0) == 0 && !entries.empty()) {
            pField = &entries.back().second;
            *pField = quoted(strLine);
        } else if (!strLine.empty() && strLine[0] == '"' && pField) {
            *pField += quoted(strLine);
        } else {
            pField = nullptr;
        }
    }
    EXPECT_GT(entries.size(), 100u);
    for (const auto& [strEnglish, strGerman] : entries) {
        if (strEnglish.empty() || strGerman.empty())
            continue;
        EXPECT_EQ(Conversions(strGerman), Conversions(strEnglish)) << strEnglish << "\n" << strGerman;
    }
}

} // namespace
