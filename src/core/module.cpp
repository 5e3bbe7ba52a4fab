/*
 * Picks palette colours, builds parameter specs and reads configs by key. A manifest's specs
 * supply the starting config through paramDefaults, and hooks later read it back through the cfg
 * functions, which give the caller's fallback for a missing key or another kind of value. The
 * chance test uses the same string reader, with the declared default as its fallback. Palette
 * lookups answer BLACK when there are no swatches.
 */
#include "core/module.h"

#include <algorithm>
#include <cmath>

namespace korvel {

RGBA PaletteAccess::at(double i) const {
    if (colors.empty()) return BLACK;
    const double n = static_cast<double>(colors.size());
    // The fraction is dropped first, then the remainder is shifted to be non-negative, since fmod
    // keeps the sign of its first argument. With 3 swatches, -1 gives -1, then 2, then index 2; -4
    // gives the same.
    const double idx = std::fmod(std::fmod(std::trunc(i), n) + n, n);
    return colors[static_cast<size_t>(idx)];
}

RGBA PaletteAccess::sample(Rng& rng) const {
    // Drawn before the empty check, so an empty palette also uses up one number and later draws
    // from rng stay in step.
    const double r = rng.next();
    if (colors.empty()) return BLACK;
    return colors[static_cast<size_t>(std::floor(r * static_cast<double>(colors.size())))];
}

RGBA PaletteAccess::ramp(double t) const {
    const size_t n = colors.size();
    if (n == 0) return BLACK;
    if (n == 1) return colors[0];
    const double x = std::clamp(t, 0.0, 1.0) * static_cast<double>(n - 1);
    // With 3 swatches, t = 0.75 gives x = 1.5 and i = 1: halfway between the second and third. At
    // t = 1, i is already the last index, so the min below keeps the second lookup in range.
    const size_t i = static_cast<size_t>(std::floor(x));
    return lerpRgba(colors[i], colors[std::min(i + 1, n - 1)], x - static_cast<double>(i));
}

ParamSpec ParamSpec::slider(std::string key, std::string label, double min, double max, double step,
                            double def) {
    ParamSpec p;
    p.kind = ParamKind::Slider;
    p.key = std::move(key);
    p.label = std::move(label);
    p.min = min;
    p.max = max;
    p.step = step;
    p.defaultValue = def;
    return p;
}

ParamSpec ParamSpec::toggle(std::string key, std::string label, bool def) {
    ParamSpec p;
    p.kind = ParamKind::Toggle;
    p.key = std::move(key);
    p.label = std::move(label);
    p.defaultValue = def;
    return p;
}

ParamSpec ParamSpec::select(std::string key, std::string label, std::vector<SelectOption> options,
                            std::string def) {
    ParamSpec p;
    p.kind = ParamKind::Select;
    p.key = std::move(key);
    p.label = std::move(label);
    p.options = std::move(options);
    p.defaultValue = std::move(def);
    return p;
}

ParamSpec ParamSpec::text(std::string key, std::string label, std::string def, std::string placeholder) {
    ParamSpec p;
    p.kind = ParamKind::Text;
    p.key = std::move(key);
    p.label = std::move(label);
    p.placeholder = std::move(placeholder);
    p.defaultValue = std::move(def);
    return p;
}

ParamSpec ParamSpec::color(std::string key, std::string label, std::string def) {
    ParamSpec p;
    p.kind = ParamKind::Color;
    p.key = std::move(key);
    p.label = std::move(label);
    p.defaultValue = std::move(def);
    return p;
}

// Sets no default, so defaultValue stays null.
ParamSpec ParamSpec::button(std::string key, std::string label) {
    ParamSpec p;
    p.kind = ParamKind::Button;
    p.key = std::move(key);
    p.label = std::move(label);
    return p;
}

bool ModuleManifest::has(Capability c) const {
    return std::find(capabilities.begin(), capabilities.end(), c) != capabilities.end();
}

// An empty whenKey means the module draws whatever its config holds.
bool ModuleManifest::drawsByChance(const Config& config) const {
    if (!chance.draws) return false;
    if (chance.whenKey.empty()) return true;
    std::string fallback;
    for (const ParamSpec& p : params) {
        // No early exit: the last spec with this key wins, as in paramDefaults, so both agree on
        // the default.
        if (p.key == chance.whenKey && p.defaultValue.isString()) fallback = p.defaultValue.asString();
    }
    return cfgStr(config, chance.whenKey, fallback) == chance.whenValue;
}

Config paramDefaults(const ModuleManifest& manifest) {
    Config out;
    for (const ParamSpec& p : manifest.params) {
        // A button has no value to store, so its key gets no entry in the config.
        if (p.kind == ParamKind::Button) continue;
        out[p.key] = p.defaultValue;
    }
    return out;
}

double cfgNum(const Config& config, const std::string& key, double fallback) {
    auto it = config.find(key);
    return it != config.end() && it->second.isNumber() ? it->second.asNumber() : fallback;
}

std::string cfgStr(const Config& config, const std::string& key, const std::string& fallback) {
    auto it = config.find(key);
    return it != config.end() && it->second.isString() ? it->second.asString() : fallback;
}

bool cfgBool(const Config& config, const std::string& key, bool fallback) {
    auto it = config.find(key);
    return it != config.end() && it->second.isBool() ? it->second.asBool() : fallback;
}

}  // namespace korvel
