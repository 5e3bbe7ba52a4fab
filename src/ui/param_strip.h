#pragma once
// The parameter strip: one row per active module that has parameters, one generated control per
// declared parameter. Controls write straight into the engine's parameter store, which raises no change
// notification, so a control is never rebuilt while it is being dragged or typed into.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "platform/dom.h"

namespace korvel {

// The modules that get a row, in order: the active create module, then every active affect in the order of
// `affects` (registry order, not the order they were switched on). A module without parameters is left
// out, except the Trace tool when a trace callback exists (its row carries the image button).
std::vector<const ModuleManifest*> paramRowModules(const Engine& engine,
                                                   const std::vector<AffectModule*>& affects,
                                                   bool hasTraceCallback);

// A slider's number snapped to the parameter's step (counted from its minimum) and clamped to its range.
double snapToStep(double value, const ParamSpec& spec);

// A slider's value as its readout shows it: as many decimals as the step has ("2.5" for a step of 0.5,
// "0.30" for 0.05, "12" for 1), so that the readout keeps its width while the slider moves.
std::string sliderValueText(double value, const ParamSpec& spec);

// A plain text label.
ElementPtr plainText(Dom& dom, std::string_view text);

// One control for one parameter, wrapped in a label element (krv-param), showing the stored value when it
// has the kind's type and the declared default otherwise; edits are written with setParam. A slider is
// followed by its value (krv-param-value), which follows it while it moves.
ElementPtr renderParam(Dom& dom, Engine& engine, const std::string& moduleId, const ParamSpec& spec);

class ParamStrip {
  public:
    ParamStrip(Dom& dom, Engine& engine, std::vector<AffectModule*> affects, std::function<void()> openTrace);

    // The container (krv-params).
    const ElementPtr& element() const { return root_; }
    // Rebuilds every row from the engine when what it shows has changed (the rows, their modules'
    // parameters, whether a trace image is set), unless the focus is in a text field of the strip: then
    // the strip is left as it is, so the caret and any composition in progress survive notifications.
    void renderParams();

  private:
    Dom& dom_;
    Engine& engine_;
    std::vector<AffectModule*> affects_;
    std::function<void()> openTrace_;
    ElementPtr root_;

    struct Shown {
        std::vector<const ModuleManifest*> rows;
        std::vector<Config> configs;  // of the rows' modules, in row order
        bool traceImage = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace korvel
