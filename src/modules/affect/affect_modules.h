#pragma once
// Factories of the affects: transforms stacked over the active tool's live shapes. Each call builds a new,
// independent module. An affect owns the shapes it is handed (they arrive by value) and returns the
// transformed list; it never keeps state between calls, so every frame of a stroke and its commit, given
// the same upstream shapes and the same seed, come out identical.

#include <memory>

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
std::unique_ptr<AffectModule> createColorSwitcher();
// A linear gradient from the first to the last swatch laid across each shape's own box.
std::unique_ptr<AffectModule> createGradient();

}  // namespace korvel
