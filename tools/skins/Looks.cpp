// The colours of the four schemes.
#include "Skin.h"

namespace {

Look Industrial()
{
    Look l;
    l.suffix = "DE";
    l.panel = Material::Steel;
    l.band = Material::Steel;
    l.panelTop = MakeRgb(78, 82, 88);
    l.panelBottom = MakeRgb(52, 55, 60);
    l.bandTop = MakeRgb(46, 48, 52);
    l.bandBottom = MakeRgb(32, 34, 37);
    l.well = MakeRgb(14, 15, 17);
    l.barTint = MakeRgb(255, 255, 255);
    l.rowLine = MakeRgb(30, 32, 35);
    l.cellOff = MakeRgb(70, 44, 12);
    l.cellOn = MakeRgb(255, 170, 20);
    l.cellGlow = MakeRgb(255, 240, 190);
    l.cellRadius = 1.5f;
    l.track = MakeRgb(18, 19, 21);
    l.tick = MakeRgb(150, 155, 160);
    l.thumb = MakeRgb(205, 210, 215);
    l.thumbLine = MakeRgb(255, 160, 0);
    l.knob = MakeRgb(38, 40, 44);
    l.knobRing = MakeRgb(150, 155, 162);
    l.logo = MakeRgb(255, 168, 24);
    l.logoShade = MakeRgb(10, 10, 12);
    l.label = MakeRgb(170, 175, 180);
    l.button = MakeRgb(96, 100, 106);
    l.buttonText = MakeRgb(235, 238, 240);
    l.buttonLit = MakeRgb(200, 120, 10);
    l.buttonLitText = MakeRgb(255, 245, 220);
    l.channel = MakeRgb(16, 14, 10);
    l.fillFrom = MakeRgb(200, 110, 0);
    l.fillTo = MakeRgb(255, 205, 60);
    l.rivets = true;
    return l;
}

Look Classic()
{
    Look l;
    l.suffix = "CL";
    l.panel = Material::Beige;
    l.band = Material::Wood;
    l.panelTop = MakeRgb(222, 206, 172);
    l.panelBottom = MakeRgb(196, 178, 142);
    l.bandTop = MakeRgb(150, 92, 48);
    l.bandBottom = MakeRgb(82, 44, 20);
    l.well = MakeRgb(64, 52, 40);
    l.barTint = MakeRgb(120, 90, 50);
    l.rowLine = MakeRgb(176, 158, 124);
    l.cellOff = MakeRgb(236, 226, 200);
    l.cellOn = MakeRgb(232, 84, 24);
    l.cellGlow = MakeRgb(255, 190, 120);
    l.cellRadius = 1.0f;
    l.track = MakeRgb(70, 58, 44);
    l.tick = MakeRgb(90, 70, 50);
    l.thumb = MakeRgb(30, 28, 26);
    l.thumbLine = MakeRgb(240, 230, 205);
    l.knob = MakeRgb(30, 26, 24);
    l.knobRing = MakeRgb(190, 170, 130);
    l.logo = MakeRgb(246, 234, 204);
    l.logoShade = MakeRgb(40, 20, 8);
    l.label = MakeRgb(90, 70, 50);
    l.button = MakeRgb(228, 216, 188);
    l.buttonText = MakeRgb(70, 50, 34);
    l.buttonLit = MakeRgb(224, 90, 30);
    l.buttonLitText = MakeRgb(255, 244, 226);
    l.channel = MakeRgb(44, 34, 26);
    l.fillFrom = MakeRgb(200, 60, 20);
    l.fillTo = MakeRgb(250, 160, 60);
    l.rivets = false;
    return l;
}

Look Toy()
{
    Look l;
    l.suffix = "PA";
    l.panel = Material::Plastic;
    l.band = Material::Plastic;
    l.panelTop = MakeRgb(40, 110, 225);
    l.panelBottom = MakeRgb(22, 78, 190);
    l.bandTop = MakeRgb(236, 44, 44);
    l.bandBottom = MakeRgb(186, 20, 24);
    l.well = MakeRgb(12, 40, 110);
    l.barTint = MakeRgb(255, 255, 255);
    l.rowLine = MakeRgb(30, 90, 200);
    l.cellOff = MakeRgb(236, 240, 248);
    l.cellOn = MakeRgb(255, 208, 0);
    l.cellGlow = MakeRgb(255, 250, 190);
    l.cellRadius = 2.5f;
    l.track = MakeRgb(12, 44, 120);
    l.tick = MakeRgb(255, 220, 40);
    l.thumb = MakeRgb(240, 40, 40);
    l.thumbLine = MakeRgb(255, 255, 255);
    l.knob = MakeRgb(200, 20, 24);
    l.knobRing = MakeRgb(255, 210, 0);
    l.logo = MakeRgb(255, 214, 0);
    l.logoShade = MakeRgb(90, 8, 10);
    l.label = MakeRgb(255, 230, 120);
    l.button = MakeRgb(255, 206, 0);
    l.buttonText = MakeRgb(150, 20, 20);
    l.buttonLit = MakeRgb(60, 200, 60);
    l.buttonLitText = MakeRgb(255, 255, 255);
    l.channel = MakeRgb(110, 12, 14);
    l.fillFrom = MakeRgb(60, 200, 60);
    l.fillTo = MakeRgb(255, 230, 40);
    l.rivets = false;
    return l;
}

Look Disco()
{
    Look l;
    l.suffix = "PI";
    l.panel = Material::Velvet;
    l.band = Material::Velvet;
    l.panelTop = MakeRgb(58, 16, 92);
    l.panelBottom = MakeRgb(26, 6, 50);
    l.bandTop = MakeRgb(30, 6, 52);
    l.bandBottom = MakeRgb(16, 2, 32);
    l.well = MakeRgb(10, 2, 20);
    l.barTint = MakeRgb(0, 240, 255);
    l.rowLine = MakeRgb(40, 10, 70);
    l.cellOff = MakeRgb(64, 22, 90);
    l.cellOn = MakeRgb(255, 40, 190);
    l.cellGlow = MakeRgb(255, 200, 245);
    l.cellRadius = 2.0f;
    l.track = MakeRgb(8, 2, 18);
    l.tick = MakeRgb(0, 230, 255);
    l.thumb = MakeRgb(0, 240, 255);
    l.thumbLine = MakeRgb(255, 255, 255);
    l.knob = MakeRgb(36, 10, 60);
    l.knobRing = MakeRgb(255, 50, 200);
    l.logo = MakeRgb(255, 60, 200);
    l.logoShade = MakeRgb(0, 200, 255);
    l.label = MakeRgb(0, 220, 255);
    l.button = MakeRgb(70, 20, 110);
    l.buttonText = MakeRgb(0, 235, 255);
    l.buttonLit = MakeRgb(255, 40, 190);
    l.buttonLitText = MakeRgb(255, 255, 255);
    l.channel = MakeRgb(14, 2, 26);
    l.fillFrom = MakeRgb(0, 200, 255);
    l.fillTo = MakeRgb(255, 40, 200);
    l.rivets = false;
    return l;
}

} // namespace

const Look& GetLook(int nScheme)
{
    static const Look s_looks[4] = {Industrial(), Classic(), Toy(), Disco()};
    return s_looks[(nScheme >= 0 && nScheme < 4) ? nScheme : 0];
}
