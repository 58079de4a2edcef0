#include "Extras.h"

#include "Skin.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const Rgb kBlack = MakeRgb(0, 0, 0), kWhite = MakeRgb(255, 255, 255);

// In resource order, 287 to 290: Save (a disk), New (a page), Open (a
// folder), Help.
const char* const kMenuArt[4][13] = {
    {"#############", "#.#.......#.#", "#.#.......#.#", "#.#.......#.#", "#.#########.#", "#...........#",
     "#..#######..#", "#..#.##..#..#", "#..#.##..#..#", "#..#.##..#..#", "#..#######..#", "#############",
     "............."},
    {"..#######....", "..#.....##...", "..#.....#.#..", "..#.....####.", "..#........#.", "..#........#.",
     "..#........#.", "..#........#.", "..#........#.", "..#........#.", "..#........#.", "..##########.",
     "............."},
    {".............", ".............", ".####........", "#....#######.", "#..........#.", "#...#########",
     "#..#.......#.", "#.#.......#..", "##.......#...", "#........#...", "##########...", ".............",
     "............."},
    {"....#####....", "...##...##...", "..##.....##..", "..##.....##..", ".........##..", "........##...",
     "......##.....", ".....##......", ".....##......", ".............", ".....##......", ".....##......",
     "............."},
};

// Inside the double arrow (without its outline).
bool InArrow(int x, int y)
{
    const float cx = 15.5f, px = x + 0.5f, py = y + 0.5f;
    float dx = std::fabs(px - cx);
    if (py >= 4 && py < 11)
        return dx <= (py - 4) * 0.85f + 0.5f;
    if (py >= 11 && py < 21)
        return dx <= 2.0f;
    if (py >= 21 && py < 28)
        return dx <= (28 - py) * 0.85f + 0.5f;
    return false;
}

void CellGrid(CCanvas& c, int x0, int y0, int n, int cell, int gap, const char* pattern, Rgb off, Rgb on)
{
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            bool bOn = pattern[j * n + i] == '#';
            c.RoundRect(x0 + i * (cell + gap), y0 + j * (cell + gap), cell, cell, 1.0f, bOn ? on : off);
        }
}

} // namespace

bool MenuBit(int nPicture, int x, int y)
{
    const char* row = kMenuArt[nPicture][y];
    return std::strlen(row) == 13 && row[x] == '#';
}

int CursorPixel(int x, int y)
{
    if (InArrow(x, y))
        return 2;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++)
            if (InArrow(x + i, y + j))
                return 1;
    return 0;
}

void DrawSplash(CCanvas& c)
{
    const Look& look = GetLook(0);
    c.VGradient(0, 0, 320, 200, MakeRgb(74, 78, 84), MakeRgb(40, 42, 46));
    c.BrushedGrain(0, 0, 320, 200, 0.09f, 5, 40);
    c.Bevel(0, 0, 320, 200, kWhite, kBlack, 0.5f);
    const float rivets[][2] = {{6.5f, 6.5f}, {313.5f, 6.5f}, {6.5f, 193.5f}, {313.5f, 193.5f}};
    for (auto& p : rivets)
        c.Rivet(p[0], p[1], 2.6f, MakeRgb(150, 155, 160));
    const int scale = 5, w = CCanvas::TextWidth("TAKTwerk", scale), x = (320 - w) / 2, y = 40;
    c.Text(x + 3, y + 3, "TAKT", scale, kBlack, 0.8f);
    c.Text(x + 3 + 4 * 6 * scale, y + 3, "werk", scale, kBlack, 0.8f);
    c.Text(x, y, "TAKT", scale, look.logo);
    c.Text(x + 4 * 6 * scale, y, "werk", scale, Mix(look.logo, kWhite, 0.25f));
    const std::string sub = "DRUM MACHINE";
    c.Text((320 - CCanvas::TextWidth(sub, 2)) / 2, y + 48, sub, 2, look.label);
    // A bar of lit steps, as on the editor.
    const char* pattern = "#...#...#.#.#...";
    for (int s = 0; s < 16; s++) {
        int cx = 48 + s * 14;
        c.FillRect(cx - 1, 129, 9, 16, look.well);
        Rgb col = pattern[s] == '#' ? look.cellOn : look.cellOff;
        c.RoundRect(cx, 130, 7, 14, 1.5f, col);
        if (pattern[s] == '#')
            c.RoundRect(cx + 2, 132, 3, 10, 1.0f, look.cellGlow, 0.75f);
    }
    const std::string foot = "STEP SEQUENCER FOR LINUX";
    c.Text((320 - CCanvas::TextWidth(foot, 1)) / 2, 170, foot, 1, look.label, 0.8f);
}

void DrawIcon(int nIcon, CCanvas& picture, CCanvas& alpha)
{
    const int n = picture.Width();
    const float k = n / 32.0f;
    const Look& look = GetLook(0);
    if (nIcon == 0) {
        alpha.RoundRect(1 * (int)k, 1 * (int)k, n - 2 * (int)k, n - 2 * (int)k, 4 * k, kWhite);
        picture.VGradient(0, 0, n, n, MakeRgb(90, 94, 100), MakeRgb(40, 42, 46));
        picture.RoundRect((int)k, (int)k, n - 2 * (int)k, n - 2 * (int)k, 4 * k, MakeRgb(20, 21, 23), 0.0f);
        if (n >= 32)
            CellGrid(picture, 5, 5, 4, 5, 1, "#...#.#.#...#..#", look.cellOff, look.cellOn);
        else
            CellGrid(picture, 2, 2, 4, 2, 1, "#...#.#.#...#..#", look.cellOff, look.cellOn);
    } else {
        int m = n / 8;
        alpha.FillRect(m, 0, n - 2 * m, n, kWhite);
        picture.FillRect(0, 0, n, n, MakeRgb(248, 248, 244));
        picture.Bevel(m, 0, n - 2 * m, n, MakeRgb(160, 160, 160), MakeRgb(90, 90, 90));
        if (n >= 32)
            CellGrid(picture, 8, 8, 4, 3, 1, "#...#.#.#...#..#", MakeRgb(190, 190, 190), look.cellOn);
        else
            CellGrid(picture, 4, 4, 4, 1, 1, "#...#.#.#...#..#", MakeRgb(190, 190, 190), look.cellOn);
    }
}
