/*
 * Shows the background well, the row of inks and the add button, and turns picked colours into
 * engine changes. All of them share one hidden colour input: openPicker() notes in mode_ what the
 * colour is for, and each event of the input goes through applyPickedColor(), whose result is the
 * mode for the next event. The row is empty until refresh() is first called, which rebuilds it
 * from the engine's palette, active ink and background.
 */
#include "ui/ink_strip.h"

#include <string>

namespace korvel {

namespace {

// What the add button seeds the picker with.
constexpr RGBA kNewSwatchSeed{90, 120, 255, 1};

}  // namespace

// Add turns into Edit after the first colour, so a drag through three colours adds one swatch and
// then edits it twice instead of adding three. This needs addSwatch() to leave the new swatch as
// the active ink, since its index is read from there.
std::optional<InkMode> applyPickedColor(Engine& engine, const std::optional<InkMode>& mode,
                                        std::string_view hex, bool continues) {
    if (!mode) return mode;
    const RGBA color = parseColor(hex);
    switch (mode->kind) {
        case InkMode::Kind::Add:
            engine.addSwatch(color);
            return InkMode{InkMode::Kind::Edit, engine.getActiveInkIndex()};
        case InkMode::Kind::Edit:
            engine.editSwatch(mode->index, color, continues);
            return mode;
        case InkMode::Kind::Background:
            engine.setBackground(color, continues);
            return mode;
    }
    return mode;
}

void LongPress::press(PointerType pointerType) {
    // Cleared for a mouse too, so that an earlier long press does not make a later click on the
    // remove mark look like the lifting of a held finger.
    fired_ = false;
    if (pointerType != PointerType::Touch && pointerType != PointerType::Pen) return;
    // A second touch before the first has ended would otherwise overwrite the first timer's id,
    // and nothing could stop that timer.
    cancel();
    timer_ = scheduler_.setTimeout(kDelayMs, [this] {
        timer_ = 0;
        fired_ = true;
        action_();
    });
}

// Leaves fired_ as it is: the click that follows a lifted finger comes after pointerup and still
// has to see it.
void LongPress::cancel() {
    if (timer_ == 0) return;
    scheduler_.clearTimeout(timer_);
    timer_ = 0;
}

// The listeners share ownership of the gesture, so it lives as long as they do and the caller need
// not keep the result.
std::shared_ptr<const LongPress> addLongPress(Element& element, Scheduler& scheduler,
                                              std::function<void()> action) {
    auto gesture = std::make_shared<LongPress>(scheduler, std::move(action));
    element.listen("pointerdown", [gesture](DomEvent& e) { gesture->press(e.pointerType()); });
    for (const char* end : {"pointerup", "pointerleave", "pointercancel"}) {
        element.listen(end, [gesture](DomEvent&) { gesture->cancel(); });
    }
    return gesture;
}

InkStrip::InkStrip(Dom& dom, Scheduler& scheduler, Engine& engine)
    : dom_(dom), scheduler_(scheduler), engine_(engine), root_(dom.create("div")) {
    root_->setClass("krv-ink");

    well_ = dom.create("button");
    well_->setAttribute("type", "button");
    well_->setClass("krv-bg-well");
    well_->setAttribute("title", "Canvas background");
    well_->setAttribute("aria-label", "Canvas background");
    well_->listen("click",
                  [this](DomEvent&) { openPicker({InkMode::Kind::Background}, engine_.getBackground()); });
    root_->append(well_);

    ElementPtr sep = dom.create("div");
    sep->setClass("krv-sep");
    root_->append(sep);

    swatches_ = dom.create("div");
    swatches_->setClass("krv-swatch-row");
    root_->append(swatches_);

    ElementPtr add = dom.create("button");
    add->setAttribute("type", "button");
    add->setClass("krv-swatch-add");
    add->setText("+");
    add->setAttribute("title", "Add a colour");
    add->setAttribute("aria-label", "Add a colour");
    add->listen("click", [this](DomEvent&) { openPicker({InkMode::Kind::Add}, kNewSwatchSeed); });
    root_->append(add);

    input_ = dom.create("input");
    input_->setAttribute("type", "color");
    input_->setClass("krv-color-input");
    input_->setAttribute("tabindex", "-1");
    input_->setAttribute("aria-hidden", "true");
    // Both while the user moves through colours and when the choice is confirmed.
    input_->listen("input", [this](DomEvent&) { picked(); });
    input_->listen("change", [this](DomEvent&) { picked(); });
    root_->append(input_);
}

void InkStrip::openPicker(InkMode mode, const RGBA& seed) {
    mode_ = mode;
    // The first colour after each opening starts a new change and does not continue the one
    // before.
    pickedBefore_ = false;
    // Setting the value from code sends no input event, so the seed by itself changes nothing in
    // the engine.
    input_->setValue(colorToHex(seed));
    input_->showPicker();
}

void InkStrip::editSwatch(int index) {
    const auto& palette = engine_.getPalette();
    // An index outside the palette seeds the picker with the active ink, so the palette is not
    // read past its end.
    const RGBA seed = index >= 0 && static_cast<size_t>(index) < palette.size()
                          ? palette[static_cast<size_t>(index)]
                          : engine_.getActiveInk();
    openPicker({InkMode::Kind::Edit, index}, seed);
}

void InkStrip::picked() {
    // The flag is read for this event and set after it: of three events in a row, the first passes
    // false and the others true.
    mode_ = applyPickedColor(engine_, mode_, input_->value(), pickedBefore_);
    pickedBefore_ = mode_.has_value();
}

void InkStrip::refresh() {
    Shown now{engine_.getPalette(), engine_.getActiveInkIndex(), engine_.getBackground()};
    // While nothing has changed the swatch elements stay, and with them the keyboard focus and any
    // long press in progress.
    if (shown_ == now) return;
    shown_ = std::move(now);
    well_->setStyle("background-color", cssColor(shown_->background));
    const std::vector<RGBA>& palette = shown_->palette;
    const int active = shown_->active;
    // The last swatch gets neither a mark nor the Delete key, so the palette cannot be emptied
    // from here.
    const bool removable = palette.size() > 1;
    swatches_->clearChildren();
    for (size_t k = 0; k < palette.size(); ++k) {
        const int i = static_cast<int>(k);
        ElementPtr swatch = dom_.create("button");
        swatch->setAttribute("type", "button");
        swatch->setClass("krv-swatch");
        if (i == active) swatch->setClass("active");
        swatch->setStyle("background-color", cssColor(palette[k]));
        swatch->setAttribute("title", "Click to use · double-click to edit");
        swatch->setAttribute("aria-label", "Ink " + std::to_string(i + 1));
        // The first click of a double-click rebuilds the row, so the second lands on a new swatch, where
        // no dblclick event follows: the click count tells a double-click instead.
        swatch->listen("click", [this, i](DomEvent& e) {
            engine_.setActiveInk(i);
            // Exactly 2, so that a third quick click does not open the picker again.
            if (e.detail() == 2) editSwatch(i);
        });
        // A held touch would otherwise bring up the context menu over the picker.
        swatch->listen("contextmenu", [](DomEvent& e) { e.preventDefault(); });
        // A weak pointer is enough for the mark: the swatch's own listeners keep the gesture
        // alive.
        std::weak_ptr<const LongPress> held = addLongPress(*swatch, scheduler_, [this, i] { editSwatch(i); });
        if (removable) {
            ElementPtr mark = dom_.create("span");
            mark->setClass("krv-swatch-x");
            mark->setText("×");
            mark->setAttribute("title", "Remove this colour");
            mark->setAttribute("role", "button");
            mark->setAttribute("aria-label", "Remove this colour");
            mark->listen("click", [this, i, held](DomEvent& e) {
                // The mark lies inside the swatch, whose click handler would otherwise run next
                // and activate index i, which after a removal no longer means the same colour. It
                // comes before the check below, so lifting a held finger does not select the
                // swatch either.
                e.stopPropagation();
                // A finger held on the swatch to edit it often rests on its mark too; lifting it is no
                // removal.
                auto gesture = held.lock();
                if (gesture && gesture->fired()) return;
                engine_.removeSwatch(i);
            });
            swatch->append(mark);
            // From the keyboard: Delete (or Backspace) on the focused swatch removes it.
            swatch->setAttribute("aria-keyshortcuts", "Delete");
            swatch->listen("keydown", [this, i](DomEvent& e) {
                const std::string key = e.key();
                if (key != "Delete" && key != "Backspace") return;
                e.preventDefault();
                engine_.removeSwatch(i);
            });
        }
        swatches_->append(swatch);
    }
}

}  // namespace korvel
