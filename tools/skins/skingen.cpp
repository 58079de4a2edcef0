// Draws every skin bitmap, the tempo pointer, the splash, the menu pictures,
// the tempo cursor and the icons into the folder given, as resource files.
#include "Dib.h"
#include "Extras.h"
#include "IconSizes.h"
#include "Layout.h"
#include "Skin.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool WriteScheme(const std::string& dir, int nScheme)
{
    const Look& look = GetLook(nScheme);
    SkinSet set;
    DrawSkin(look, set);
    const std::pair<const char*, const CCanvas*> pictures[] = {
        {"BACK", &set.back},       {"BUTD", &set.cellOn},         {"BUTN", &set.cellOff},
        {"BUTA", &set.cellAccent}, {"BUTG", &set.cellGhost},
        {"PLN", &set.playOff},     {"PLD", &set.playOn},          {"PROF", &set.progressFull},
        {"PROE", &set.progressEmpty}, {"KNOB", &set.knob},        {"SLIDER", &set.slider},
    };
    std::vector<const CCanvas*> all;
    for (auto& p : pictures)
        all.push_back(p.second);
    const Palette palette = BuildPalette(all);
    for (auto& [name, picture] : pictures)
        if (!WriteDib8(dir + "/" + name + look.suffix + ".bmp", *picture, palette))
            return false;
    // The same pictures drawn at twice the resolution, for screens at scale 2.
    SkinSet set2(2);
    DrawSkin(look, set2);
    const std::pair<const char*, const CCanvas*> pictures2[] = {
        {"BACK", &set2.back},       {"BUTD", &set2.cellOn},         {"BUTN", &set2.cellOff},
        {"BUTA", &set2.cellAccent}, {"BUTG", &set2.cellGhost},
        {"PLN", &set2.playOff},     {"PLD", &set2.playOn},          {"PROF", &set2.progressFull},
        {"PROE", &set2.progressEmpty}, {"KNOB", &set2.knob},        {"SLIDER", &set2.slider},
    };
    for (auto& [name, picture] : pictures2)
        if (!WriteDib24(dir + "/" + name + look.suffix + "2X.bmp", *picture))
            return false;
    return true;
}

bool WriteExtras(const std::string& dir)
{
    if (!WriteDib1(dir + "/POS.bmp", kPointerW, kPointerH * kPointerFrames, PointerBit, {0, 0, 0}, {255, 255, 255}))
        return false;
    auto bit2 = [](int x, int y) { return PointerBitAt(x, y, 2); };
    if (!WriteDib1(dir + "/POS2X.bmp", 2 * kPointerW, 2 * kPointerH * kPointerFrames, bit2, {0, 0, 0}, {255, 255, 255}))
        return false;
    CCanvas splash(320, 200);
    DrawSplash(splash);
    if (!WriteDib8(dir + "/SPLASH.bmp", splash, BuildPalette({&splash})))
        return false;
    for (int k = 0; k < 4; k++) {
        auto bit = [k](int x, int y) { return MenuBit(k, x, y); };
        if (!WriteDib1(dir + "/MENU" + std::to_string(287 + k) + ".bmp", 13, 13, bit, {255, 255, 255}, {0, 0, 0}))
            return false;
    }
    if (!WriteCursor(dir + "/CURSOR247.cur", CursorPixel, 15, 15))
        return false;
    for (int k = 0; k < 2; k++) {
        CCanvas big(32, 32), bigAlpha(32, 32), small(16, 16), smallAlpha(16, 16);
        DrawIcon(k, big, bigAlpha);
        DrawIcon(k, small, smallAlpha);
        if (!WriteIcon(dir + "/ICON" + std::to_string(128 + k) + ".ico", {&big, &small}, {&bigAlpha, &smallAlpha}))
            return false;
    }
    return true;
}

// The icon theme's pictures: DIR/hicolor/NxN/apps and .../mimetypes.
bool WriteThemeIcons(const std::string& dir)
{
    const char* const names[2] = {"apps/taktwerk.png", "mimetypes/application-x-taktwerk-pattern.png"};
    for (int n : {16, 32, 48, 64, 128, 256})
        for (int k = 0; k < 2; k++) {
            std::string size = std::to_string(n) + "x" + std::to_string(n);
            std::filesystem::path path = std::filesystem::path(dir) / "hicolor" / size / names[k];
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            CCanvas picture(n, n), alpha(n, n);
            DrawIconAt(k, n, picture, alpha);
            if (!WritePng(path.string(), picture, alpha))
                return false;
        }
    const char* const svgNames[2] = {"apps/taktwerk.svg", "mimetypes/application-x-taktwerk-pattern.svg"};
    for (int k = 0; k < 2; k++) {
        std::filesystem::path path = std::filesystem::path(dir) / "hicolor" / "scalable" / svgNames[k];
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        FILE* f = std::fopen(path.string().c_str(), "wb");
        if (!f)
            return false;
        const std::string svg = IconSvg(k);
        bool bOk = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
        if (std::fclose(f) != 0 || !bOk)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--icons") {
        if (WriteThemeIcons(argv[2]))
            return 0;
        std::fprintf(stderr, "skingen: cannot write the icons into %s\n", argv[2]);
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen OUTPUT-FOLDER | skingen --icons OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int k = 0; k < 4; k++)
        if (!WriteScheme(dir, k)) {
            std::fprintf(stderr, "skingen: cannot write the skins into %s\n", dir.c_str());
            return 1;
        }
    if (!WriteExtras(dir)) {
        std::fprintf(stderr, "skingen: cannot write the bitmaps into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
