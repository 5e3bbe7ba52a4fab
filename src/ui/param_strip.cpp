/*
 * Draws the strip of controls for the active tool and the active affects. renderParams takes a
 * snapshot of what the strip depends on, compares it with the last one drawn, and rebuilds all
 * rows only on a difference. Each row gets its controls from renderParam, whose listeners write
 * straight to the engine by module id and parameter key. Slider values pass through snapToStep on
 * the way, so the readout and the engine get the same number.
 */
#include "ui/param_strip.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "util/number_text.h"

namespace korvel {

namespace {

constexpr std::string_view kTraceId = "trace";

// The value a control shows: the stored one when it has the parameter's type, else the default.
double currentNumber(const Engine& engine, const std::string& id, const ParamSpec& spec) {
    // A default that is not a number gives way to the lower end of the range.
    return cfgNum(engine.getConfig(id), spec.key,
                  spec.defaultValue.isNumber() ? spec.defaultValue.asNumber() : spec.min);
}

std::string currentString(const Engine& engine, const std::string& id, const ParamSpec& spec) {
    return cfgStr(engine.getConfig(id), spec.key,
                  spec.defaultValue.isString() ? spec.defaultValue.asString() : "");
}

bool currentBool(const Engine& engine, const std::string& id, const ParamSpec& spec) {
    return cfgBool(engine.getConfig(id), spec.key, spec.defaultValue.isBool() && spec.defaultValue.asBool());
}

ElementPtr control(Dom& dom, std::string_view tag, std::string_view type = {}) {
    ElementPtr el = dom.create(tag);
    if (!type.empty()) el->setAttribute("type", type);
    return el;
}

}  // namespace

// The active tool comes first, then the active affects in the order of `affects`. Modules without
// parameters get no row, except the trace tool when a callback exists, because its row carries the
// image button.
std::vector<const ModuleManifest*> paramRowModules(const Engine& engine,
                                                   const std::vector<AffectModule*>& affects,
                                                   bool hasTraceCallback) {
    std::vector<const ModuleManifest*> candidates{&engine.activeCreate().manifest};
    for (const AffectModule* m : affects) {
        if (engine.isAffectActive(*m)) candidates.push_back(&m->manifest);
    }
    std::vector<const ModuleManifest*> out;
    for (const ModuleManifest* m : candidates) {
        const bool traceCase = m->id == kTraceId && hasTraceCallback;
        if (m->params.empty() && !traceCase) continue;
        out.push_back(m);
    }
    return out;
}

double snapToStep(double value, const ParamSpec& spec) {
    // NaN would pass through both round and clamp, so it is replaced first; an infinite value
    // becomes the minimum as well.
    if (!std::isfinite(value)) value = spec.min;
    // Steps are counted from min, not from zero: with min 0.5 and step 0.25, 0.9 is 1.6 steps up,
    // rounds to 2 and gives 1.0. A step of 0 or less leaves the value unrounded.
    if (spec.step > 0) value = spec.min + std::round((value - spec.min) / spec.step) * spec.step;
    // Clamping comes last because rounding can overshoot a max that lies on no step: with min 0,
    // max 10 and step 4, the value 10 rounds to 12 and is brought back to 10. The inner max covers
    // a spec whose max is below its min, for which clamp is undefined.
    return std::clamp(value, spec.min, std::max(spec.min, spec.max));
}

// Shows as many decimals as the step needs, up to four, so the text keeps its precision while the
// slider moves.
std::string sliderValueText(double value, const ParamSpec& spec) {
    int decimals = 0;
    if (spec.step > 0) {
        // The step is multiplied by ten until it is a whole number: 0.25 goes to 2.5 and then 25,
        // which gives two decimals, while a step of 5 stops at once with none. The relative
        // tolerance absorbs binary rounding errors in steps such as 0.1.
        for (double scaled = spec.step; decimals < 4; ++decimals, scaled *= 10) {
            if (std::round(scaled) >= 1 && std::abs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
        }
    }
    if (!std::isfinite(value)) value = spec.min;
    // A value that rounds to nothing reads "0", never "-0".
    if (std::round(std::abs(value) * std::pow(10.0, decimals)) == 0) value = 0;
    // printf's writer, not fmt's: fmt's fixed notation is several kilobytes of code here and still calls it.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

ElementPtr plainText(Dom& dom, std::string_view text) {
    ElementPtr span = dom.create("span");
    span->setText(text);
    return span;
}

// Builds one control inside a label, so that a click on the text also reaches the control. The
// value is read from the engine once, here; later changes made elsewhere appear only when the
// control is built again.
ElementPtr renderParam(Dom& dom, Engine& engine, const std::string& moduleId, const ParamSpec& spec) {
    ElementPtr label = dom.create("label");
    label->setClass("krv-param");
    // The module id and the key are copied, since the listeners run long after this call has
    // returned. The engine is held by reference and must outlive the controls.
    auto write = [&engine, moduleId, key = spec.key](JSONValue v) {
        engine.setParam(moduleId, key, std::move(v));
    };
    switch (spec.kind) {
        case ParamKind::Slider: {
            label->append(plainText(dom, spec.label));
            ElementPtr input = control(dom, "input", "range");
            // The range is set before the value: a browser fits a range input's value to the
            // limits in force, by default 0 to 100 in steps of 1, so 0.25 set first would be lost.
            input->setAttribute("min", numberText(spec.min));
            input->setAttribute("max", numberText(spec.max));
            input->setAttribute("step", numberText(spec.step));
            const double now = currentNumber(engine, moduleId, spec);
            input->setValue(numberText(now));
            ElementPtr readout = dom.create("output");
            readout->setClass("krv-param-value");
            // The readout shows the snapped number even when the stored one lies between two
            // steps. Building the control does not write that number back to the engine.
            readout->setText(sliderValueText(snapToStep(now, spec), spec));
            // Controls reach themselves weakly: a strong reference held by their own listener would keep
            // them alive for ever.
            std::weak_ptr<Element> self = input;
            std::weak_ptr<Element> shown = readout;
            input->listen("input", [self, shown, write, spec](DomEvent&) {
                auto el = self.lock();
                if (!el) return;
                const std::string text = el->value();
                double v = 0;
                // A range input's value is a plain decimal number; anything else is no value.
                if (fast_float::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc())
                    return;
                // Snapped again on arrival, so the engine receives exactly the number the readout
                // shows.
                const double snapped = snapToStep(v, spec);
                if (auto out = shown.lock()) out->setText(sliderValueText(snapped, spec));
                write(snapped);
            });
            // The input goes in before the readout because a label acts on its first labelable
            // descendant, and an output element counts as one.
            label->append(input);
            label->append(readout);
            break;
        }
        case ParamKind::Color:
        case ParamKind::Text: {
            const bool color = spec.kind == ParamKind::Color;
            label->append(plainText(dom, spec.label));
            ElementPtr input = control(dom, "input", color ? "color" : "text");
            if (!color) {
                input->setClass("krv-text-input");
                if (!spec.placeholder.empty()) input->setAttribute("placeholder", spec.placeholder);
                input->setAttribute("spellcheck", "false");
            }
            input->setValue(currentString(engine, moduleId, spec));
            std::weak_ptr<Element> self = input;
            // Writes at every keystroke or colour movement, not only when the field is left.
            input->listen("input", [self, write](DomEvent&) {
                if (auto el = self.lock()) write(el->value());
            });
            label->append(input);
            break;
        }
        case ParamKind::Select: {
            label->append(plainText(dom, spec.label));
            ElementPtr select = dom.create("select");
            for (const SelectOption& option : spec.options) {
                ElementPtr el = dom.create("option");
                el->setAttribute("value", option.value);
                el->setText(option.label);
                select->append(el);
            }
            // The options have to be in place first, since a select can only take a value that one
            // of its options has.
            select->setValue(currentString(engine, moduleId, spec));
            std::weak_ptr<Element> self = select;
            select->listen("change", [self, write](DomEvent&) {
                if (auto el = self.lock()) write(el->value());
            });
            label->append(select);
            break;
        }
        case ParamKind::Toggle: {
            ElementPtr box = control(dom, "input", "checkbox");
            box->setChecked(currentBool(engine, moduleId, spec));
            std::weak_ptr<Element> self = box;
            box->listen("change", [self, write](DomEvent&) {
                if (auto el = self.lock()) write(el->checked());
            });
            label->append(box);
            label->append(plainText(dom, spec.label));
            break;
        }
        case ParamKind::Button: {
            // Declared parameters of this kind carry no handler; the button is shown and does nothing.
            ElementPtr button = control(dom, "button", "button");
            button->setClass("krv-param-btn");
            button->setText(spec.label);
            label->append(button);
            break;
        }
    }
    return label;
}

ParamStrip::ParamStrip(Dom& dom, Engine& engine, std::vector<AffectModule*> affects,
                       std::function<void()> openTrace)
    : dom_(dom),
      engine_(engine),
      affects_(std::move(affects)),
      openTrace_(std::move(openTrace)),
      root_(dom.create("div")) {
    root_->setClass("krv-params");
}

// Can be called after any change: it returns early when nothing shown would differ.
void ParamStrip::renderParams() {
    // A rebuild would remove the field under the user's caret. Returning before shown_ is updated
    // keeps the difference pending, so the next call after the focus has left still draws it.
    if (dom_.textFieldFocusedWithin(*root_)) return;
    // The snapshot holds the rows, their configurations and whether a trace image is set. The last
    // is needed because the trace button's text depends on it, though it is not part of a
    // configuration.
    Shown now{paramRowModules(engine_, affects_, static_cast<bool>(openTrace_)),
              {},
              engine_.getTraceImage().has_value()};
    for (const ModuleManifest* m : now.rows) now.configs.push_back(engine_.getConfig(m->id));
    if (shown_ == now) return;
    // now is moved from here, so the loop below reads the rows from shown_.
    shown_ = std::move(now);
    root_->clearChildren();
    for (const ModuleManifest* m : shown_->rows) {
        ElementPtr row = dom_.create("div");
        row->setClass("krv-param-row");
        ElementPtr name = plainText(dom_, m->name);
        name->setClass("krv-param-name");
        row->append(name);
        // The same two conditions that let a trace tool without parameters into the rows, so such
        // a row is never just a name.
        if (m->id == kTraceId && openTrace_) {
            ElementPtr button = dom_.create("button");
            button->setAttribute("type", "button");
            button->setClass("krv-param-btn");
            button->setText(engine_.getTraceImage() ? "Replace image" : "Choose image");
            // The listener holds this, so the strip must outlive any click on its button.
            button->listen("click", [this](DomEvent&) {
                if (openTrace_) openTrace_();
            });
            row->append(button);
        }
        // Controls follow the order in which the manifest declares its parameters.
        for (const ParamSpec& spec : m->params) row->append(renderParam(dom_, engine_, m->id, spec));
        root_->append(row);
    }
}

}  // namespace korvel
