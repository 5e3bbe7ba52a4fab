#pragma once
// Factories of the affects: transforms stacked over the active tool's live shapes. Each call builds a new,
// independent module. An affect owns the shapes it is handed (they arrive by value) and returns the
// transformed list; it never keeps state between calls, so every frame of a stroke and its commit, given
// the same upstream shapes and the same seed, come out identical.

#include <memory>
#include <string_view>

#include "core/module.h"

namespace korvel {

// ---- symmetry and repetition, about the centre of the drawing view ----
// Reflects across the vertical or horizontal centre line or both, and draws those axes as guides.
std::unique_ptr<AffectModule> createMirror();
// Radial copies: `count` rotations in steps of a full turn / count, grouped by copy, copy 0 unrotated.
std::unique_ptr<AffectModule> createRepeat();

// ---- path perturbation: one output shape per input shape, in input order ----
// Open stroke paths become the midpoint smoothing of their anchors; fills and closed paths are kept.
std::unique_ptr<AffectModule> createSmooth();
// Nudges every point by a uniform offset in [-amount, amount) per coordinate, two draws per point.
std::unique_ptr<AffectModule> createRandom();
// Pushes every point through a fixed sine field tied to the canvas.
std::unique_ptr<AffectModule> createDisplace();
// Snaps every point to a square grid anchored at the view's top-left corner.
std::unique_ptr<AffectModule> createLimit();

// ---- colour: one output shape per input shape, recoloured from the palette ----
// "Color": each shape's colour by swatch order, by a random swatch, or around the hue circle.
std::unique_ptr<AffectModule> createColor();
// A linear gradient from the first to the last swatch laid across each shape's own box.
std::unique_ptr<AffectModule> createGradient();

// ---- special: each reaches outside the shapes it is given ----
// An eye struck through: Blind's icon and the picture of the toolbar's hint while Blind is on.
inline constexpr std::string_view BLIND_ICON =
    R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"
    R"(<path d="M3 3l18 18"/>)";
// "Blind": asks the engine to show a blank view while a stroke is drawn; shapes pass through.
std::unique_ptr<AffectModule> createBlind();
// "Swap": each shape becomes a random committed shape, fitted and centred into its box, in its style.
std::unique_ptr<AffectModule> createSwap();
// "Expand": each shape grows about the mean of its anchors by 1 + volume × amount.
std::unique_ptr<AffectModule> createExpand();

}  // namespace korvel
