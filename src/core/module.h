#pragma once
// The contract every drawing tool (create module) and every transform (affect module) is written against:
// what a hook receives, how a module declares itself and its parameters, and the readers of its config.
//
// A module is a record of optional hooks built by a factory; its state lives privately in the factory's
// closure. An empty hook is an absent hook: the engine calls only hooks that are set.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_snapshot.h"
#include "core/json_value.h"
#include "core/rng.h"
#include "core/scene.h"
#include "platform/pointer_type.h"

namespace korvel {

struct InputSample {
    double x = 0;
    double y = 0;
    double pressure = 0.5;
    double tiltX = 0;
    double tiltY = 0;
    double twist = 0;
    double speed = 0;  // logical pixels per millisecond since the previous sample of the stroke
    int buttons = 0;
    PointerType pointerType = PointerType::Mouse;
    double timeStamp = 0;
};

// The sample a context carries before any pointer event arrived.
inline constexpr InputSample neutralInput{};

struct Viewport {
    double width = 0;
    double height = 0;
    double dpr = 1;
};

// Read access to the palette as it was when the context was made. Every colour handed out is a copy.
class PaletteAccess {
  public:
    explicit PaletteAccess(std::vector<RGBA> swatches) : colors(std::move(swatches)) {}

    std::vector<RGBA> colors;

    // Indices wrap both ways: at(-1) is the last swatch.
    RGBA at(double i) const;
    // Draws exactly one number from rng.
    RGBA sample(Rng& rng) const;
    // Interpolates across the swatches in order; t is clamped into 0..1.
    RGBA ramp(double t) const;
};

// Fields a module may give a new shape; the rest take the engine's defaults.
struct ShapeInit {
    std::optional<std::string> id;
    std::optional<PathData> path;
    std::optional<ShapeStyle> style;
    std::optional<VariableWidth> variableWidth;
    std::optional<GradientSpec> gradient;
    std::optional<ShapeMeta> meta;
};

// What a context forwards to the engine that made it.
class ModuleHost {
  public:
    virtual ~ModuleHost() = default;
    virtual Shape newShape(ShapeInit init) = 0;
    virtual void drawGuide(Shape shape) = 0;
    virtual void requestBlind() = 0;
};

// Made fresh for every hook call and for each module separately. `scene` must not be changed.
struct ModuleContext {
    const Scene& scene;
    InputSample input;
    std::optional<AudioSnapshot> audio;
    Viewport viewport;
    Rng rng;
    RGBA ink;
    PaletteAccess palette;
    const Config& config;
    ModuleHost& host;

    Shape newShape(ShapeInit init = {}) const { return host.newShape(std::move(init)); }
    void drawGuide(Shape shape) const { host.drawGuide(std::move(shape)); }
    void requestBlind() const { host.requestBlind(); }
};

enum class ParamKind : uint8_t { Slider, Toggle, Select, Color, Text, Button };

struct SelectOption {
    std::string value;
    std::string label;
};

// One declared parameter. Which fields matter depends on `kind`; `defaultValue` is the spec's `default`
// (absent for a button).
struct ParamSpec {
    ParamKind kind = ParamKind::Slider;
    std::string key;
    std::string label;
    double min = 0;
    double max = 1;
    double step = 1;
    std::vector<SelectOption> options;
    std::string placeholder;
    JSONValue defaultValue;

    static ParamSpec slider(std::string key, std::string label, double min, double max, double step,
                            double def);
    static ParamSpec toggle(std::string key, std::string label, bool def);
    static ParamSpec select(std::string key, std::string label, std::vector<SelectOption> options,
                            std::string def);
    static ParamSpec text(std::string key, std::string label, std::string def, std::string placeholder = {});
    static ParamSpec color(std::string key, std::string label, std::string def);
    static ParamSpec button(std::string key, std::string label);
};

enum class ModuleKind : uint8_t { Create, Affect };
enum class Capability : uint8_t { Audio, Pressure, Tilt, Image };

// Whether a module draws from its context's generator, so that another seed can give another mark: never,
// always, or only while the select parameter `whenKey` holds `whenValue`. Re-rolling a stroke is offered
// only when something in its stack draws.
struct ChanceUse {
    bool draws = false;
    std::string whenKey;
    std::string whenValue;

    static ChanceUse always() { return {true, {}, {}}; }
    static ChanceUse when(std::string key, std::string value) {
        return {true, std::move(key), std::move(value)};
    }
};

struct ModuleManifest {
    std::string id;
    ModuleKind kind = ModuleKind::Create;
    std::string name;
    std::string description;
    // What the module asks of the user besides a drag (a gesture of its own, marks to work on), as one
    // line for the canvas; empty for a module that draws with a plain drag.
    std::string hint;
    std::string icon;  // inner SVG markup on a 24 x 24 grid, stroked in the current text colour
    std::vector<ParamSpec> params;
    int apiVersion = 1;
    std::vector<Capability> capabilities;
    ChanceUse chance;

    bool has(Capability c) const;
    // Whether the module draws by chance with this config (a missing value reads as the declared default).
    bool drawsByChance(const Config& config) const;
};

using Shapes = std::vector<Shape>;
using SampleHook = std::function<void(const InputSample&, ModuleContext&)>;
using ContextHook = std::function<void(ModuleContext&)>;
using PlainHook = std::function<void()>;
// Affects take the upstream shapes by value: they own what they are given and pass it on or replace it.
using AffectHook = std::function<Shapes(Shapes, ModuleContext&)>;

struct CreateModule {
    ModuleManifest manifest;
    ContextHook setup;
    SampleHook onPointerDown;
    SampleHook onPointerMove;
    SampleHook onPointerUp;
    SampleHook onHover;
    ContextHook onFrame;
    std::function<Shapes(ModuleContext&)> getLiveShapes;  // required
    ContextHook onCommit;
    PlainHook onClear;
    PlainHook onDeselect;
    PlainHook onReselect;
    // For a tool whose state outlives a stroke or is gathered before it (as a hover trail): a function that
    // puts back that state as it is now, as often as it is called. The engine keeps one as a stroke begins,
    // so the stroke can be drawn again from where it began. A tool without one starts every stroke afresh.
    std::function<PlainHook()> keepState;
};

struct AffectModule {
    ModuleManifest manifest;
    ContextHook setup;
    AffectHook affect;  // required
    ContextHook onFrame;
    ContextHook drawGuides;
    AffectHook onCommit;
    PlainHook onDeselect;
};

// For code that handles both kinds alike.
struct KrvModule {
    CreateModule* create = nullptr;
    AffectModule* affect = nullptr;
    ModuleManifest& manifest() const { return create ? create->manifest : affect->manifest; }
};

// key -> default for every declared parameter but buttons; a later spec with the same key wins.
Config paramDefaults(const ModuleManifest& manifest);

// The stored value when it has the asked kind, else the fallback. No conversion between kinds.
// A module passes as fallback the same named constant its manifest gives as the default, so a missing
// value reads as the default and the two cannot drift apart.
double cfgNum(const Config& config, const std::string& key, double fallback);
std::string cfgStr(const Config& config, const std::string& key, const std::string& fallback);
bool cfgBool(const Config& config, const std::string& key, bool fallback);

}  // namespace korvel
