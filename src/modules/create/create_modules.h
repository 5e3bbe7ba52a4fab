#pragma once
// Factories of the drawing tools, in toolbar order. Each call builds a new, independent module.

#include <cstddef>
#include <memory>

#include "core/module.h"

namespace korvel {

class ShapeLibrary;

// Glyphs one Stamp stroke places at most: the first MAX_STAMPS positions along it.
inline constexpr std::size_t MAX_STAMPS = 500;
// Points one Stamp stroke's glyphs hold at most: glyphs are placed in order along the stroke while they fit.
// Each stamp copies its glyph's every point into the drawing; 200,000 points are about 4 MB of drawing and
// let 500 stamps of glyphs of 400 points, or 16 of the largest glyph (MAX_GLYPH_SEGMENTS cubic curves).
inline constexpr std::size_t MAX_STAMP_POINTS = 200000;

std::unique_ptr<CreateModule> createShapes();
std::unique_ptr<CreateModule> createSpeed();
std::unique_ptr<CreateModule> createPressure();
// The sound pens: width from the microphone's volume, colour from the pitch of the voice.
std::unique_ptr<CreateModule> createMic();
std::unique_ptr<CreateModule> createPitch();
// The hue (0 at 90 Hz and below .. 280 at 700 Hz and above, on a logarithmic scale) of a pitch.
double pitchToHue(double hz);
std::unique_ptr<CreateModule> createType();
std::unique_ptr<CreateModule> createRibbon();
// Stamp draws from `library`'s sets (nothing without one).
std::unique_ptr<CreateModule> createStamp(ShapeLibrary* library);
std::unique_ptr<CreateModule> createTrace();
std::unique_ptr<CreateModule> createWeb();
std::unique_ptr<CreateModule> createScrawl();
std::unique_ptr<CreateModule> createSplatter();
std::unique_ptr<CreateModule> createX();
std::unique_ptr<CreateModule> createEvolve();
std::unique_ptr<CreateModule> createInverse();
std::unique_ptr<CreateModule> createMedian();
std::unique_ptr<CreateModule> createDetach();

// Gives the Stamp tool's "set" choice the library's sets as they are now; its default stays.
void syncStampSetOptions(ModuleManifest& manifest, const ShapeLibrary& library);

}  // namespace korvel
