#include "ui/tool_hints.h"

namespace korvel {

ToolHints::ToolHints(Dom& dom, const Engine& engine, std::vector<const ModuleManifest*> modules)
    : engine_(engine), modules_(std::move(modules)), el_(dom.create("div")), text_(dom.create("span")) {
    el_->setClass("krv-tool-hint");
    el_->setAttribute("role", "status");
    el_->append(text_);
    el_->setHidden(true);
    dom.body().append(el_);
    for (const ModuleManifest* m : modules_) {
        if (active(*m)) wasActive_.insert(m->id);
    }
}

bool ToolHints::active(const ModuleManifest& m) const {
    if (m.kind == ModuleKind::Create) return &engine_.activeCreate().manifest == &m;
    for (const AffectModule* a : engine_.activeAffects()) {
        if (&a->manifest == &m) return true;
    }
    return false;
}

void ToolHints::show(const ModuleManifest* m) {
    showing_ = m;
    if (m) {
        text_->setText(m->hint);
        shapesWhenShown_ = engine_.scene().shapes.size();
    }
    el_->setHidden(!m);
}

void ToolHints::refresh() {
    // A module chosen since the last look, with a hint still to give.
    const ModuleManifest* chosen = nullptr;
    std::set<std::string> nowActive;
    for (const ModuleManifest* m : modules_) {
        if (!active(*m)) continue;
        nowActive.insert(m->id);
        if (!wasActive_.contains(m->id) && !m->hint.empty() && times_[m->id] < kShowings) chosen = m;
    }
    wasActive_ = std::move(nowActive);
    if (chosen) {
        ++times_[chosen->id];
        show(chosen);
        return;
    }
    // Its work is done once a mark is made, or the drawing changes under it, or the module is left.
    if (showing_ && (!active(*showing_) || engine_.scene().shapes.size() != shapesWhenShown_)) show(nullptr);
}

}  // namespace korvel
