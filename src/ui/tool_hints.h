#pragma once
// The one-line hint on the canvas for a tool or affect that asks for more than a drag (its manifest's
// `hint`: Inverse draws by hovering and sets the mark with a click; Swap needs marks to swap with). It
// shows where the user looks when a drag draws nothing: at the bottom of the drawing, the first
// kShowings times the module is chosen in a page, until a mark is made or the module is left.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "platform/dom.h"

namespace korvel {

class ToolHints {
  public:
    static constexpr int kShowings = 3;

    // Builds the hint (hidden) on the document body; the modules are in registry order.
    ToolHints(Dom& dom, const Engine& engine, std::vector<const ModuleManifest*> modules);

    // Follows the engine; called on each of its change notifications.
    void refresh();

    // The id of the module whose hint shows, or empty.
    std::string_view showing() const {
        return showing_ ? std::string_view(showing_->id) : std::string_view();
    }
    const ElementPtr& element() const { return el_; }

  private:
    bool active(const ModuleManifest& m) const;
    void show(const ModuleManifest* m);

    const Engine& engine_;
    std::vector<const ModuleManifest*> modules_;
    std::set<std::string> wasActive_;
    std::map<std::string, int> times_;
    const ModuleManifest* showing_ = nullptr;
    std::size_t shapesWhenShown_ = 0;
    ElementPtr el_;
    ElementPtr text_;
};

}  // namespace korvel
