// Where the view puts things; the skins are drawn to fit exactly.
#pragma once

constexpr int kRows = 20, kSteps = 32;
constexpr int kRowPitch = 18, kStepPitch = 15;
constexpr int kCellX = 102, kCellY = 39, kCellW = 7, kCellH = 14;
constexpr int kNameX = 5, kNameY = 40, kNameW = 92, kNameH = 18;
constexpr int kVolumeX = 578, kPanX = 607, kSliderY = 39, kSliderW = 26, kSliderH = 14;
constexpr int kKnobX = 577, kKnobY = 7, kKnobSize = 32;
constexpr int kPointerX = 579, kPointerY = 7, kPointerW = 29, kPointerH = 28, kPointerFrames = 12;
constexpr int kTempoX = 615, kTempoY = 14;
constexpr int kProgressX = 101, kProgressY = 11, kProgressW = 476, kProgressH = 23;
constexpr int kPlayX = 219, kPlayY = 2, kPlayW = 236, kPlayH = 23;
constexpr int kGridTop = 37, kGridLeft = 98, kBarW = 8 * kStepPitch;
// The knob's centre in view coordinates.
constexpr float kKnobCX = kKnobX + 16.0f, kKnobCY = kKnobY + 16.0f;
