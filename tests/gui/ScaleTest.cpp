// The skins at a display scale of 2: every picture is drawn anew at twice the
// resolution (not doubled), the window shows those pixels one for one, and a
// click lands in the cell under it to the exact point. The screen tests run
// in a process of their own under GDK_SCALE=2 (tests/CMakeLists.txt).
#include "ViewTestSupport.h"

#include "app/MainFrame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <wx/stopwatch.h>

namespace {

const char* const kBases[] = {"BACK", "BUTD", "BUTN", "PLN", "PLD", "PROF", "PROE", "KNOB", "SLIDER"};

// Of the 2 x 2 blocks of a picture at 2 that lie on an edge of the picture
// at 1 (a neighbour differs), how many are not one colour: none for a
// picture that was only doubled.
double SharpEdgeShare(const wxImage& one, const wxImage& two)
{
    int nEdges = 0, nSharp = 0;
    for (int y = 0; y + 1 < one.GetHeight(); y++)
        for (int x = 0; x + 1 < one.GetWidth(); x++) {
            auto same = [&](int x2, int y2) {
                return one.GetRed(x, y) == one.GetRed(x2, y2) && one.GetGreen(x, y) == one.GetGreen(x2, y2) &&
                       one.GetBlue(x, y) == one.GetBlue(x2, y2);
            };
            if (same(x + 1, y) && same(x, y + 1))
                continue;
            nEdges++;
            bool bUniform = true;
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++)
                    bUniform = bUniform && two.GetRed(2 * x + i, 2 * y + j) == two.GetRed(2 * x, 2 * y) &&
                               two.GetGreen(2 * x + i, 2 * y + j) == two.GetGreen(2 * x, 2 * y) &&
                               two.GetBlue(2 * x + i, 2 * y + j) == two.GetBlue(2 * x, 2 * y);
            nSharp += !bUniform;
        }
    return nEdges ? (double)nSharp / nEdges : 0;
}

TEST(Scale, EverySkinPictureIsDrawnAtTwiceItsResolutionNotDoubled)
{
    for (int nScheme = 0; nScheme < 4; nScheme++)
        for (const char* pszBase : kBases) {
            SCOPED_TRACE(std::string(pszBase) + SchemeSuffix(nScheme));
            const std::string strName = std::string(pszBase) + SchemeSuffix(nScheme);
            const wxImage one = LoadResourceBitmap(GetModuleInstance(), strName.c_str()).ConvertToImage();
            const wxImage two = LoadResourceBitmap(GetModuleInstance(), (strName + "2X").c_str()).ConvertToImage();
            ASSERT_TRUE(one.IsOk() && two.IsOk());
            EXPECT_EQ(two.GetSize(), 2 * one.GetSize());
            // The slider's thumb is a plain gradient across: its edges are
            // its columns, which stay columns at 2.
            if (std::string(pszBase) != "SLIDER")
                EXPECT_GT(SharpEdgeShare(one, two), 0.05);
        }
    const wxImage pointer = LoadResourceBitmap(GetModuleInstance(), "POS").ConvertToImage();
    const wxImage pointer2 = LoadResourceBitmap(GetModuleInstance(), "POS2X").ConvertToImage();
    ASSERT_TRUE(pointer2.IsOk());
    EXPECT_EQ(pointer2.GetSize(), 2 * pointer.GetSize());
    EXPECT_GT(SharpEdgeShare(pointer, pointer2), 0.2);
}

bool AtScale2()
{
    const char* pszScale = std::getenv("GDK_SCALE");
    return pszScale && std::string(pszScale) == "2" && TestView() && TestView()->m_nPixelScale == 2;
}

// The screen's pixels from X, as xwd gives them (ZPixmap, 24 or 32 bits).
wxImage Screenshot()
{
    const std::string strPath = ScratchDir() + "/screen.xwd";
    const std::string strCmd = "xwd -root -silent > '" + strPath + "'";
    if (std::system(strCmd.c_str()) != 0)
        return wxImage();
    std::ifstream in(strPath, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto word = [&](size_t i) {
        return (uint32_t)data[4 * i] << 24 | (uint32_t)data[4 * i + 1] << 16 | (uint32_t)data[4 * i + 2] << 8 |
               data[4 * i + 3];
    };
    if (data.size() < 100)
        return wxImage();
    const uint32_t nHeader = word(0), nFormat = word(2), w = word(4), h = word(5), nByteOrder = word(7);
    const uint32_t nBits = word(11), nLine = word(12), nColours = word(19);
    const uint32_t masks[3] = {word(14), word(15), word(16)};
    if (nFormat != 2 || (nBits != 32 && nBits != 24))
        return wxImage();
    const size_t nStart = nHeader + 12 * (size_t)nColours, nStep = nBits / 8;
    if (data.size() < nStart + (size_t)nLine * h)
        return wxImage();
    wxImage image((int)w, (int)h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const unsigned char* p = &data[nStart + (size_t)y * nLine + x * nStep];
            uint32_t v = 0;
            for (size_t b = 0; b < nStep; b++)
                v |= nByteOrder == 0 ? (uint32_t)p[b] << (8 * b) : (uint32_t)p[b] << (8 * (nStep - 1 - b));
            unsigned char c[3];
            for (int k = 0; k < 3; k++) {
                int nShift = 0;
                while (nShift < 32 && !(masks[k] >> nShift & 1))
                    nShift++;
                c[k] = (unsigned char)(v >> nShift);
            }
            image.SetRGB((int)x, (int)y, c[0], c[1], c[2]);
        }
    return image;
}

struct Scale2 : testing::Test
{
    void SetUp() override
    {
        if (!AtScale2())
            GTEST_SKIP() << "runs under GDK_SCALE=2 (the gui.scale2 test)";
        FreshPattern();
        GetApp()->GetMainFrame()->Raise();
        PumpEvents(300);
    }
    void TearDown() override { FreshPattern(); }
};

TEST_F(Scale2, TheViewIsDrawnAtTwiceTheResolution)
{
    const wxBitmap& backing = TestView()->GetBackingBitmap();
    EXPECT_EQ(backing.GetSize(), wxSize(1280, 800));
    EXPECT_DOUBLE_EQ(backing.GetScaleFactor(), 2.0);
    TestDoc()->m_nGrid[3][5] = 1;
    TestView()->InvalidateView();
    const wxImage view = ViewPixels();
    const int nScheme = GetApp()->m_nColorScheme;
    auto picture2 = [&](const char* pszBase) {
        return LoadResourceBitmap(GetModuleInstance(), (std::string(pszBase) + SchemeSuffix(nScheme) + "2X").c_str())
            .ConvertToImage();
    };
    EXPECT_TRUE(ShowsImage(view, 2 * (102 + 15 * 5), 2 * (39 + 18 * 3), picture2("BUTD")));
    EXPECT_TRUE(ShowsImage(view, 2 * (102 + 15 * 6), 2 * (39 + 18 * 3), picture2("BUTN")));
    EXPECT_TRUE(ShowsImage(view, 2 * 219, 2 * 2, picture2("PLN")));
    EXPECT_TRUE(ShowsImage(view, 0, 0, picture2("BACK").GetSubImage(wxRect(0, 0, 200, 72))));
    TestDoc()->m_nGrid[3][5] = 0;
}

// On the screen itself: the window shows the pixels at 2 one for one.
TEST_F(Scale2, TheScreenShowsThePicturesAtTwoPixelForPixel)
{
    TestDoc()->m_nGrid[3][5] = 1;
    TestView()->InvalidateView();
    TestView()->GetCanvas()->Update();
    PumpEvents(300);
    const wxImage screen = Screenshot();
    ASSERT_TRUE(screen.IsOk()) << "xwd";
    const wxPoint at = TestView()->GetCanvas()->GetScreenPosition() * 2;
    const int nScheme = GetApp()->m_nColorScheme;
    const wxImage on =
        LoadResourceBitmap(GetModuleInstance(), (std::string("BUTD") + SchemeSuffix(nScheme) + "2X").c_str())
            .ConvertToImage();
    EXPECT_TRUE(ShowsImage(screen, at.x + 2 * (102 + 15 * 5), at.y + 2 * (39 + 18 * 3), on))
        << "canvas at " << at.x << "," << at.y;
    // The knob with its pointer, made from the pictures at 2.
    const wxImage one = LoadResourceBitmap(GetModuleInstance(), (std::string("KNOB") + SchemeSuffix(nScheme)).c_str())
                            .ConvertToImage();
    const wxImage knob = screen.GetSubImage(wxRect(at.x + 2 * 577, at.y + 2 * 7, 64, 64));
    EXPECT_GT(SharpEdgeShare(one, knob), 0.25) << "the knob on screen is not doubled";
    TestDoc()->m_nGrid[3][5] = 0;
}

// A real click at the screen's pixels: the edges of the click areas are
// where they are at 1, in points.
TEST_F(Scale2, ClicksHitTheCellUnderThemToThePoint)
{
    const wxPoint at = TestView()->GetCanvas()->GetScreenPosition() * 2;
    struct Case
    {
        int xPoint, yPoint, nRow, nStep;
    } const cases[] = {
        {98 + 15 * 4, 37 + 18 * 2, 2, 4},
        {98 + 15 * 4 - 1, 37 + 18 * 2 + 5, 2, 3},
        {113 + 15 * 4 - 1, 55 + 18 * 2 - 1, 2, 4},
    };
    for (const Case& c : cases) {
        FreshPattern();
        // The pixel at the top left of the point.
        const std::string strCmd = "xdotool mousemove " + std::to_string(at.x + 2 * c.xPoint) + " " +
                                   std::to_string(at.y + 2 * c.yPoint) + " click 1";
        ASSERT_EQ(std::system(strCmd.c_str()), 0);
        wxStopWatch sw;
        while (TestDoc()->m_nGrid[c.nRow][c.nStep] == 0 && sw.Time() < 2000)
            PumpEvents(20);
        int nOn = 0;
        for (int r = 0; r < ROW_COUNT; r++)
            for (int s = 0; s < PATTERN_STEPS; s++)
                nOn += TestDoc()->m_nGrid[r][s] != 0;
        EXPECT_EQ(TestDoc()->m_nGrid[c.nRow][c.nStep], 1) << c.xPoint << "," << c.yPoint;
        EXPECT_EQ(nOn, 1) << c.xPoint << "," << c.yPoint;
    }
}

} // namespace
