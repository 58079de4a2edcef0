// The manual and the program cannot drift apart: every menu item, dialog and
// control the manual names (<span class="menu|dialog|control">) is in the
// program's resources, every menu item and dialog of the resources is in the
// manual, and the help book's contents, index, links and pictures all lead
// somewhere.
#include "../../src/editor/ViewKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = TAKTWERK_SOURCE_DIR;
const fs::path kHelp = kSource / "docs" / "help";

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> FilesLike(const fs::path& dir, const std::string& strPattern)
{
    std::vector<fs::path> files;
    std::regex re(strPattern);
    for (const auto& entry : fs::directory_iterator(dir))
        if (std::regex_match(entry.path().filename().string(), re))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// A resource text as the user sees it: no "&" marks, no "\tCtrl+N".
std::string Shown(std::string str)
{
    str = str.substr(0, str.find("\\t"));
    std::string strOut;
    for (size_t i = 0; i < str.size(); i++) {
        if (str[i] == '&' && i + 1 < str.size() && str[i + 1] == '&')
            strOut += str[++i];
        else if (str[i] != '&')
            strOut += str[i];
    }
    return strOut;
}

struct MenuItem
{
    std::vector<std::string> path; // popups from the outside in; "" for an untitled one
    std::string strText;
};

struct Dialog
{
    std::string strFile, strCaption;
    std::set<std::string> controls; // texts of its own, OK and Cancel aside
};

struct Resources
{
    std::vector<MenuItem> menuItems;
    std::vector<Dialog> dialogs;
    std::set<std::string> dialogCaptions, controlTexts, strings;
};

Resources ReadResources()
{
    Resources res;
    std::regex reQuoted("\"((?:[^\"\\\\]|\\\\.)*)\"");
    for (const fs::path& file : FilesLike(kSource / "res", "menu.*\\.txt")) {
        std::vector<std::string> popups;
        std::istringstream in(Slurp(file));
        for (std::string strLine; std::getline(in, strLine);) {
            std::smatch m;
            std::string strWord = strLine.substr(strLine.find_first_not_of(" \t") == std::string::npos
                                                     ? strLine.size()
                                                     : strLine.find_first_not_of(" \t"));
            bool bQuoted = std::regex_search(strLine, m, reQuoted);
            if (strWord.rfind("POPUP", 0) == 0 && bQuoted)
                popups.push_back(Shown(m[1]));
            else if (strWord.rfind("ITEM", 0) == 0 && bQuoted)
                res.menuItems.push_back({popups, Shown(m[1])});
            else if (strWord.rfind("END", 0) == 0 && !popups.empty())
                popups.pop_back();
        }
    }
    for (const fs::path& file : FilesLike(kSource / "res", "dialog.*\\.txt")) {
        Dialog dialog{file.filename().string(), "", {}};
        std::istringstream in(Slurp(file));
        for (std::string strLine; std::getline(in, strLine);) {
            std::smatch m;
            if (!std::regex_search(strLine, m, reQuoted))
                continue;
            std::string strText = Shown(m[1]);
            if (strLine.rfind("CAPTION", 0) == 0 && !strText.empty()) {
                res.dialogCaptions.insert(strText);
                dialog.strCaption = strText;
            } else if (strLine.rfind("CONTROL", 0) == 0 && !strText.empty()) {
                res.controlTexts.insert(strText);
                if (strText != "OK" && strText != "Cancel")
                    dialog.controls.insert(strText);
            }
        }
        res.dialogs.push_back(dialog);
    }
    std::istringstream in(Slurp(kSource / "res" / "strings.txt"));
    for (std::string strLine; std::getline(in, strLine);) {
        std::smatch m;
        if (std::regex_search(strLine, m, reQuoted))
            res.strings.insert(Shown(m[1]));
    }
    return res;
}

std::string Unescape(std::string str)
{
    for (auto [pszFrom, pszTo] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        for (size_t n = str.find(pszFrom); n != std::string::npos; n = str.find(pszFrom, n + 1))
            str.replace(n, strlen(pszFrom), pszTo);
    }
    return std::regex_replace(str, std::regex("\\s+"), " ");
}

// Every <span class="KIND">text</span> of every page.
std::vector<std::pair<std::string, std::string>> Named(const std::string& strKind)
{
    std::vector<std::pair<std::string, std::string>> names;
    std::regex re("<span class=\"" + strKind + "\">([^<]*)</span>");
    for (const fs::path& page : FilesLike(kHelp, ".*\\.html")) {
        std::string strText = Slurp(page);
        for (std::sregex_iterator it(strText.begin(), strText.end(), re), end; it != end; ++it)
            names.push_back({page.filename().string(), Unescape((*it)[1])});
    }
    return names;
}

std::vector<std::string> SplitPath(const std::string& str)
{
    std::vector<std::string> parts;
    size_t nStart = 0;
    for (size_t n; (n = str.find(" > ", nStart)) != std::string::npos; nStart = n + 3)
        parts.push_back(str.substr(nStart, n - nStart));
    parts.push_back(str.substr(nStart));
    return parts;
}

// "File > Preferences > Color Scheme" names the item by its popups; a bare
// "Reset Row" names an item anywhere.
bool Matches(const MenuItem& item, const std::vector<std::string>& path)
{
    if (path.back() != item.strText)
        return false;
    if (path.size() == 1)
        return true;
    std::vector<std::string> popups;
    for (const std::string& str : item.path)
        if (!str.empty())
            popups.push_back(str);
    return std::vector<std::string>(path.begin(), path.end() - 1) == popups;
}

TEST(Manual, EveryMenuItemItNamesIsInTheMenusAndEveryItemIsNamed)
{
    Resources res = ReadResources();
    ASSERT_FALSE(res.menuItems.empty());
    auto named = Named("menu");
    ASSERT_FALSE(named.empty());
    std::set<size_t> documented;
    for (const auto& [strPage, strName] : named) {
        std::vector<std::string> path = SplitPath(strName);
        bool bFound = false;
        for (size_t i = 0; i < res.menuItems.size(); i++)
            if (Matches(res.menuItems[i], path)) {
                bFound = true;
                documented.insert(i);
            }
        EXPECT_TRUE(bFound) << strPage << " names the menu item \"" << strName << "\", which the program has not";
    }
    for (size_t i = 0; i < res.menuItems.size(); i++)
        EXPECT_TRUE(documented.count(i)) << "the manual does not name the menu item \"" << res.menuItems[i].strText
                                         << "\"";
}

TEST(Manual, EveryDialogAndControlItNamesIsInTheResources)
{
    Resources res = ReadResources();
    std::set<std::string> dialogs, controls;
    for (const auto& [strPage, strName] : Named("dialog")) {
        dialogs.insert(strName);
        EXPECT_TRUE(res.dialogCaptions.count(strName) || res.strings.count(strName))
            << strPage << " names the dialog \"" << strName << "\", which the program has not";
    }
    for (const auto& [strPage, strName] : Named("control")) {
        controls.insert(strName);
        EXPECT_TRUE(res.controlTexts.count(strName) || res.strings.count(strName))
            << strPage << " names the control \"" << strName << "\", which no dialog has";
    }
    // A dialog with a title is in the manual by that title, or, where the
    // program gives it another at run time (the format chooser is "Output
    // Format"), by a control of its own.
    for (const Dialog& dialog : res.dialogs) {
        if (dialog.strCaption.empty())
            continue;
        bool bNamed = dialogs.count(dialog.strCaption) > 0;
        for (const std::string& strControl : dialog.controls)
            bNamed = bNamed || controls.count(strControl) > 0;
        EXPECT_TRUE(bNamed) << "the manual does not name the dialog \"" << dialog.strCaption << "\" ("
                            << dialog.strFile << ") or any of its controls";
    }
}

// The keyboard page names every key of the view and every key a menu item
// shows beside its text.
TEST(Manual, TheKeyboardPageNamesEveryKeyOfTheViewAndTheMenus)
{
    std::set<std::string> kbd;
    std::regex reKbd("<kbd>([^<]*)</kbd>");
    const std::string strPage = Slurp(kHelp / "keyboard.html");
    for (std::sregex_iterator it(strPage.begin(), strPage.end(), reKbd), end; it != end; ++it)
        kbd.insert(Unescape((*it)[1]));
    ASSERT_FALSE(kbd.empty());
    for (const ViewKeyDef& def : g_viewKeys)
        EXPECT_TRUE(kbd.count(def.pszKeys)) << "keyboard.html does not name the key " << def.pszKeys;
    std::regex reShortcut("\\\\t([^\"]+)\"");
    int nShortcuts = 0;
    for (const fs::path& file : FilesLike(kSource / "res", "menu.*\\.txt")) {
        const std::string strMenu = Slurp(file);
        for (std::sregex_iterator it(strMenu.begin(), strMenu.end(), reShortcut), end; it != end; ++it, ++nShortcuts)
            EXPECT_TRUE(kbd.count((*it)[1])) << "keyboard.html does not name " << (*it)[1] << " of " << file.filename();
    }
    EXPECT_GT(nShortcuts, 2);
    EXPECT_TRUE(kbd.count("F1"));
}

// The pages of the book, the targets of its contents and index, and the
// links and pictures of each page.
TEST(Manual, TheBooksContentsIndexLinksAndPicturesAllExist)
{
    std::string strProject = Slurp(kHelp / "taktwerk.hhp");
    std::string strFiles = strProject.substr(strProject.find("[FILES]") + 7);
    std::set<std::string> listed;
    std::istringstream in(strFiles);
    for (std::string strLine; std::getline(in, strLine);)
        if (!strLine.empty() && strLine[0] != '[')
            listed.insert(strLine);
    for (const fs::path& page : FilesLike(kHelp, ".*\\.html"))
        EXPECT_TRUE(listed.count(page.filename().string())) << page.filename() << " is not in taktwerk.hhp";

    auto check = [](const std::string& strFrom, const std::string& strTarget) {
        if (strTarget.rfind("http", 0) == 0 || strTarget.rfind("mailto:", 0) == 0)
            return;
        std::string strFile = strTarget.substr(0, strTarget.find('#'));
        std::string strAnchor = strTarget.find('#') == std::string::npos ? "" : strTarget.substr(strTarget.find('#') + 1);
        std::string strPage = strFile.empty() ? strFrom : strFile;
        ASSERT_TRUE(fs::exists(kHelp / strPage)) << strFrom << " leads to " << strTarget << ", which is not there";
        if (!strAnchor.empty()) {
            EXPECT_NE(Slurp(kHelp / strPage).find("name=\"" + strAnchor + "\""), std::string::npos)
                << strFrom << " leads to " << strTarget << ", which has no such anchor";
        }
    };
    std::regex reLocal("<param name=\"Local\" value=\"([^\"]*)\">");
    for (const char* pszSitemap : {"taktwerk.hhc", "taktwerk.hhk"}) {
        std::string strText = Slurp(kHelp / pszSitemap);
        int nEntries = 0;
        for (std::sregex_iterator it(strText.begin(), strText.end(), reLocal), end; it != end; ++it, ++nEntries)
            check(pszSitemap, (*it)[1]);
        EXPECT_GT(nEntries, 5) << pszSitemap;
    }
    std::regex reLink("<(?:a href|img src)=\"([^\"]*)\"");
    for (const fs::path& page : FilesLike(kHelp, ".*\\.html")) {
        std::string strText = Slurp(page);
        for (std::sregex_iterator it(strText.begin(), strText.end(), reLink), end; it != end; ++it)
            check(page.filename().string(), (*it)[1]);
    }
}

} // namespace
