/*
 * Builds probe modules by filling a module's hook slots with lambdas that append a word to the
 * probe's log, so a test can read back which hooks ran and in what order. The create probe also
 * gathers pointer positions and turns them into a live shape, while the affect probe hands its
 * shapes back unchanged. The lambdas capture the probe's `this`, so a probe must stay at the
 * address it was constructed at while its module can still be called.
 */
#include "support/engine_fixture.h"

#include "geometry/geometry.h"

namespace korvel::testing {

ProbeCreate::ProbeCreate(std::string id, bool withHover) : module(std::make_unique<CreateModule>()) {
    CreateModule& m = *module;
    m.manifest.id = std::move(id);
    m.manifest.name = "Probe";
    m.manifest.params = {ParamSpec::slider("w", "W", 0, 10, 1, 3)};
    m.setup = [this](ModuleContext&) { log.push_back("setup"); };
    m.onPointerDown = [this](const InputSample& s, ModuleContext&) {
        log.push_back("down");
        // A press drops the previous stroke: down at A, move to B, down at C leaves only C.
        points.assign(1, {s.x, s.y});
    };
    m.onPointerMove = [this](const InputSample& s, ModuleContext&) {
        log.push_back("move");
        points.push_back({s.x, s.y});
    };
    m.onPointerUp = [this](const InputSample&, ModuleContext&) { log.push_back("up"); };
    if (withHover) m.onHover = [this](const InputSample&, ModuleContext&) { log.push_back("hover"); };
    m.onFrame = [this](ModuleContext&) { log.push_back("frame"); };
    m.getLiveShapes = [this](ModuleContext& ctx) {
        log.push_back("live");
        inks.push_back(ctx.ink);
        // Drawn before the early return, so a call that yields nothing still advances the
        // generator, and `inks` and `draws` stay in step with the "live" entries.
        draws.push_back(ctx.rng.next());
        Shapes out;
        if (!yieldShapes || points.empty()) return out;
        ShapeStyle style = defaultStyle();
        style.color = ctx.ink;
        out.push_back(ctx.newShape({.path = buildSmoothPath(points), .style = style}));
        return out;
    };
    // The points survive a commit; only a clear or the next press removes them.
    m.onCommit = [this](ModuleContext&) { log.push_back("commit"); };
    m.onClear = [this] {
        log.push_back("clear");
        points.clear();
    };
    m.onDeselect = [this] { log.push_back("deselect"); };
    m.onReselect = [this] { log.push_back("reselect"); };
}

ProbeAffect::ProbeAffect(std::string id, bool withOnCommit, bool audio)
    : module(std::make_unique<AffectModule>()) {
    AffectModule& m = *module;
    m.manifest.id = std::move(id);
    m.manifest.kind = ModuleKind::Affect;
    if (audio) m.manifest.capabilities = {Capability::Audio};
    m.setup = [this](ModuleContext&) { log.push_back("setup"); };
    m.onFrame = [this](ModuleContext&) { log.push_back("frame"); };
    m.affect = [this](Shapes shapes, ModuleContext&) {
        log.push_back("affect");
        return shapes;
    };
    // Unless asked for, the slot stays unset, not filled with a pass-through.
    if (withOnCommit) {
        m.onCommit = [this](Shapes shapes, ModuleContext&) {
            log.push_back("onCommit");
            return shapes;
        };
    }
    m.onDeselect = [this] { log.push_back("deselect"); };
}

}  // namespace korvel::testing
