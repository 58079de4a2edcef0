// The pattern filter of Open and Save As names its pattern once.
#include "GuiTestSupport.h"

#include "app/MainFrame.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>

namespace {

std::string FilterOfDialogFor(int nCommand)
{
    std::string strWildcard;
    CDialogCatcher catcher([&strWildcard](wxDialog* pDlg) {
        if (auto* pFile = dynamic_cast<wxFileDialog*>(pDlg))
            strWildcard = pFile->GetWildcard().ToStdString();
        return (int)wxID_CANCEL;
    });
    wxCommandEvent cmd(wxEVT_MENU, nCommand);
    GetApp()->GetMainFrame()->ProcessWindowEvent(cmd);
    PumpEvents(50);
    return strWildcard;
}

TEST(FileFilter, OpenAndSaveAsShowThePatternOnce)
{
    for (int nCommand : {wxID_OPEN, wxID_SAVEAS}) {
        SCOPED_TRACE(nCommand);
        std::string strFilter = FilterOfDialogFor(nCommand);
        EXPECT_EQ(strFilter.substr(0, strFilter.find('|', strFilter.find('|') + 1)), "Taktwerk File (*.tkw)|*.tkw");
    }
}

} // namespace
