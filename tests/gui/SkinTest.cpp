#include "ViewTestSupport.h"
#include "TestFiles.h"

#include "gui/CommandIds.h"
#include "app/MainFrame.h"
#include "editor/ColorSchemeDlg.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/imagbmp.h>
#include <wx/mstream.h>

namespace {

const char* const kBases[] = {"BACK", "BUTD", "BUTN", "PLN", "PLD", "PROF", "PROE", "KNOB", "SLIDER"};

struct ResourceBytes
{
    const BYTE* pData = nullptr;
    DWORD cbData = 0;
};

ResourceBytes Resource(LPCSTR pszName, LPCSTR pszType = RT_BITMAP)
{
    ResourceBytes r;
    HINSTANCE hInst = GetModuleInstance();
    if (HRSRC hRes = FindResource(hInst, pszName, pszType)) {
        r.pData = static_cast<const BYTE*>(LockResource(LoadResource(hInst, hRes)));
        r.cbData = SizeofResource(hInst, hRes);
    }
    return r;
}

BITMAPINFOHEADER Header(const ResourceBytes& r)
{
    BITMAPINFOHEADER bi = {};
    if (r.cbData >= sizeof(bi))
        std::memcpy(&bi, r.pData, sizeof(bi));
    return bi;
}

bool SameImage(const wxBitmap& a, const wxBitmap& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    const wxImage ia = a.ConvertToImage(), ib = b.ConvertToImage();
    return std::memcmp(ia.GetData(), ib.GetData(), (size_t)ia.GetWidth() * ia.GetHeight() * 3) == 0;
}

wxBitmap* Member(int i)
{
    CDrumEditorApp* pApp = GetApp();
    wxBitmap* members[] = {&pApp->m_skin.m_bmpBack,      &pApp->m_skin.m_bmpCellOn,         &pApp->m_skin.m_bmpCellOff,
                           &pApp->m_skin.m_bmpPlayOff,   &pApp->m_skin.m_bmpPlayOn,         &pApp->m_skin.m_bmpProgressFull,
                           &pApp->m_skin.m_bmpProgressEmpty, &pApp->m_skin.m_bmpKnob,       &pApp->m_skin.m_bmpSlider};
    return members[i];
}

// Runs the Color Scheme command; handler works the open dialog.
void RunColorScheme(std::function<void(CColorSchemeDlg*)> handler)
{
    CDialogCatcher catcher([&handler](wxDialog* pDialog) {
        auto* pDlg = dynamic_cast<CColorSchemeDlg*>(pDialog);
        EXPECT_NE(pDlg, nullptr);
        if (!pDlg)
            return wxID_CANCEL;
        pDialog->CallAfter([pDlg, &handler] { handler(pDlg); });
        return wxID_NONE;
    });
    wxCommandEvent event(wxEVT_MENU, WxCommandId(ID_COLOR_SCHEME));
    GetApp()->GetMainFrame()->ProcessWindowEvent(event);
    EXPECT_EQ(catcher.m_nShown, 1);
    EXPECT_EQ(catcher.m_strLastTitle, "Color Scheme");
}

void Press(wxDialog* pDlg, int nId)
{
    wxCommandEvent click(wxEVT_BUTTON, nId);
    click.SetEventObject(pDlg->FindWindow(nId));
    pDlg->FindWindow(nId)->GetEventHandler()->ProcessEvent(click);
}

struct SchemeFixture : testing::Test
{
    void TearDown() override
    {
        GetApp()->m_nColorScheme = 0;
        GetApp()->LoadColorScheme(0);
        TestView()->InvalidateView();
        PumpEvents(20);
    }
};

TEST(Skin, EveryBitmapHasItsSizeAndDepth)
{
    struct Case
    {
        std::string strName;
        int w, h, bits;
    };
    std::vector<Case> cases = {{"POS", 29, 336, 1}, {"SPLASH", 320, 200, 8}, {"#287", 13, 13, 1},
                               {"#288", 13, 13, 1}, {"#289", 13, 13, 1},     {"#290", 13, 13, 1}};
    const wxSize sizes[] = {{640, 400}, {7, 14}, {7, 14}, {236, 23}, {236, 23}, {476, 23}, {476, 23}, {32, 32}, {5, 14}};
    for (const char* pszSuffix : {"DE", "CL", "PA", "PI"})
        for (int i = 0; i < 9; i++)
            cases.push_back({std::string(kBases[i]) + pszSuffix, sizes[i].x, sizes[i].y, 8});
    for (const Case& c : cases) {
        const ResourceBytes r = Resource(c.strName.c_str());
        ASSERT_NE(r.pData, nullptr) << c.strName;
        const BITMAPINFOHEADER bi = Header(r);
        EXPECT_EQ(bi.biSize, 40u) << c.strName;
        EXPECT_EQ(bi.biWidth, c.w) << c.strName;
        EXPECT_EQ(bi.biHeight, c.h) << c.strName;
        EXPECT_EQ(bi.biBitCount, c.bits) << c.strName;
        const size_t stride = (size_t)((c.w * c.bits + 31) / 32) * 4;
        EXPECT_EQ(r.cbData, 40 + 4u * (1u << c.bits) + stride * c.h) << c.strName;
        EXPECT_EQ(LoadResourceBitmap(GetModuleInstance(), c.strName.c_str()).GetSize(), wxSize(c.w, c.h));
    }
    // Names are found whatever their case.
    EXPECT_TRUE(LoadResourceBitmap(GetModuleInstance(), "splash").IsOk());
    EXPECT_TRUE(LoadResourceBitmap(GetModuleInstance(), MAKEINTRESOURCE(290)).IsOk());
}

TEST(Skin, EveryBitmapOfASchemeSharesTheBackgroundsColourTable)
{
    for (const char* pszSuffix : {"DE", "CL", "PA", "PI"}) {
        const ResourceBytes back = Resource((std::string("BACK") + pszSuffix).c_str());
        for (const char* pszBase : kBases) {
            const ResourceBytes r = Resource((std::string(pszBase) + pszSuffix).c_str());
            EXPECT_EQ(std::memcmp(r.pData + 40, back.pData + 40, 1024), 0) << pszBase << pszSuffix;
        }
    }
}

TEST(Skin, APaletteIsTheColourTableAndAMissingBitmapLeavesItAlone)
{
    const ResourceBytes r = Resource("BACKPI");
    int nColors = 0;
    wxPalette palette = CreateDIBPalette(reinterpret_cast<const BITMAPINFOHEADER*>(r.pData), &nColors);
    EXPECT_EQ(nColors, 256);
    ASSERT_TRUE(palette.IsOk());
    for (int i = 0; i < 256; i++) {
        unsigned char red, green, blue;
        ASSERT_TRUE(palette.GetRGB(i, &red, &green, &blue));
        EXPECT_EQ(red, r.pData[40 + 4 * i + 2]);
        EXPECT_EQ(green, r.pData[40 + 4 * i + 1]);
        EXPECT_EQ(blue, r.pData[40 + 4 * i]);
    }
    // Above 8 bits a bitmap has no colour table.
    BITMAPINFOHEADER deep = Header(r);
    deep.biBitCount = 24;
    EXPECT_FALSE(CreateDIBPalette(&deep, &nColors).IsOk());
    EXPECT_EQ(nColors, 0);

    wxPalette kept = palette;
    EXPECT_FALSE(LoadResourceDIB(GetModuleInstance(), "BACKXX", &kept).IsOk());
    EXPECT_TRUE(kept.IsSameAs(palette));
    EXPECT_FALSE(LoadResourceBitmap(GetModuleInstance(), "NOSUCH").IsOk());
}

TEST_F(SchemeFixture, ANumberLoadsItsSetAndAnyOtherNumberTheIndustrialOne)
{
    struct Case
    {
        int nScheme;
        const char* pszSuffix;
    } const cases[] = {{1, "CL"}, {2, "PA"}, {3, "PI"}, {0, "DE"}, {5, "DE"}, {-1, "DE"}, {4, "DE"}};
    for (const Case& c : cases) {
        GetApp()->LoadColorScheme(c.nScheme);
        for (int i = 0; i < 9; i++)
            EXPECT_TRUE(SameImage(*Member(i),
                                  LoadResourceBitmap(GetModuleInstance(), (std::string(kBases[i]) + c.pszSuffix).c_str())))
                << c.nScheme << " " << kBases[i];
    }
    EXPECT_EQ(GetApp()->m_skin.m_bmpTempoPointer.GetSize(), wxSize(29, 336));
}

TEST_F(SchemeFixture, TheDialogListsTheFourAndSelectsTheStoredOne)
{
    struct Case
    {
        int nStored, nSelected;
    } const cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 0}, {-1, wxNOT_FOUND}};
    for (const Case& c : cases) {
        GetApp()->m_nColorScheme = c.nStored;
        RunColorScheme([&c](CColorSchemeDlg* pDlg) {
            wxChoice* pList = pDlg->GetList();
            ASSERT_NE(pList, nullptr);
            ASSERT_EQ(pList->GetCount(), 4u);
            EXPECT_EQ(pList->GetString(0), "Industrial");
            EXPECT_EQ(pList->GetString(1), "Classic");
            EXPECT_EQ(pList->GetString(2), "Toy");
            EXPECT_EQ(pList->GetString(3), "Disco");
            EXPECT_EQ(pList->GetSelection(), c.nSelected) << c.nStored;
            Press(pDlg, wxID_CANCEL);
        });
        EXPECT_EQ(GetApp()->m_nColorScheme, c.nStored);
    }
}

TEST_F(SchemeFixture, ChoosingASchemeLoadsItAndRedrawsTheWindow)
{
    FreshPattern();
    RunColorScheme([](CColorSchemeDlg* pDlg) {
        pDlg->GetList()->SetSelection(2);
        Press(pDlg, wxID_OK);
    });
    EXPECT_EQ(GetApp()->m_nColorScheme, 2);
    EXPECT_TRUE(SameImage(GetApp()->m_skin.m_bmpBack, LoadResourceBitmap(GetModuleInstance(), "BACKPA")));
    const ResourceBytes r = Resource("BACKPA");
    for (int i = 0; i < 256; i += 17) {
        unsigned char red, green, blue;
        ASSERT_TRUE(GetApp()->m_skin.m_palette.GetRGB(i, &red, &green, &blue));
        EXPECT_EQ(red, r.pData[40 + 4 * i + 2]);
        EXPECT_EQ(green, r.pData[40 + 4 * i + 1]);
        EXPECT_EQ(blue, r.pData[40 + 4 * i]);
    }
    const wxImage view = ViewPixels();
    EXPECT_TRUE(ShowsImage(view, 0, 0, SchemeImage("BACK", 2).GetSubImage(wxRect(0, 0, 100, 36))));
    EXPECT_TRUE(ShowsImage(view, 102, 39, SchemeImage("BUTN", 2)));
}

TEST_F(SchemeFixture, CancelOrTheActiveSchemeReloadsNothing)
{
    GetApp()->m_nColorScheme = 1;
    GetApp()->LoadColorScheme(1);
    const wxBitmap back = GetApp()->m_skin.m_bmpBack, knob = GetApp()->m_skin.m_bmpKnob;
    RunColorScheme([](CColorSchemeDlg* pDlg) {
        pDlg->GetList()->SetSelection(3);
        Press(pDlg, wxID_CANCEL);
    });
    RunColorScheme([](CColorSchemeDlg* pDlg) {
        pDlg->GetList()->SetSelection(1);
        Press(pDlg, wxID_OK);
    });
    EXPECT_EQ(GetApp()->m_nColorScheme, 1);
    EXPECT_TRUE(GetApp()->m_skin.m_bmpBack.IsSameAs(back));
    EXPECT_TRUE(GetApp()->m_skin.m_bmpKnob.IsSameAs(knob));
}

TEST(Skin, TheTempoCursorAndTheIconsLoad)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_CUR))
        wxImage::AddHandler(new wxCURHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
    const ResourceBytes cur = Resource(MAKEINTRESOURCE(247), RT_CURSOR);
    ASSERT_NE(cur.pData, nullptr);
    wxMemoryInputStream curIn(cur.pData, cur.cbData);
    wxImage cursor;
    ASSERT_TRUE(cursor.LoadFile(curIn, wxBITMAP_TYPE_CUR));
    EXPECT_EQ(cursor.GetSize(), wxSize(32, 32));
    EXPECT_EQ(cursor.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), 15);
    EXPECT_EQ(cursor.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), 15);
    for (int id : {128, 129}) {
        const ResourceBytes ico = Resource(MAKEINTRESOURCE(id), RT_ICON);
        ASSERT_NE(ico.pData, nullptr) << id;
        wxMemoryInputStream in(ico.pData, ico.cbData);
        wxImage icon;
        ASSERT_TRUE(icon.LoadFile(in, wxBITMAP_TYPE_ICO)) << id;
        EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
    }
}

TEST(Skin, TheGeneratorDrawsTheSameBytesEveryTime)
{
    const std::string dir = ScratchDir() + "/skins";
    wxFileName::Mkdir(dir, 0700, wxPATH_MKDIR_FULL);
    const std::string cmd = std::string(TAKTWERK_BINARY_DIR) + "/tools/skins/skingen '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* pszName : {"BACKDE", "KNOBPI", "BUTDCL", "PLNPA", "POS", "SPLASH"}) {
        const std::vector<unsigned char> bytes = testsupport::Slurp(dir + "/" + pszName + ".bmp");
        const ResourceBytes r = Resource(pszName);
        ASSERT_EQ(bytes.size(), r.cbData) << pszName;
        EXPECT_EQ(std::memcmp(bytes.data(), r.pData, r.cbData), 0) << pszName;
    }
}

} // namespace
