#pragma once
// The chrome: one floating, auto-hiding bar at the top centre of the window with the brand button, the
// ink strip, the tool and affect buttons (each with its tooltip) and the six actions; the brand menu, the
// Download popover and the "More tools" drawer under it; the parameter strip; the "mic live" indicator; and
// the Blind hint pill at the bottom of the window. Built once; afterwards it only reacts to the engine's
// change notification.

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "platform/dom.h"
#include "platform/files.h"
#include "platform/scheduler.h"
#include "ui/ink_strip.h"
#include "ui/param_strip.h"
#include "ui/shortcuts.h"

namespace korvel {

class PngExport;

// Modules whose buttons live in the "More tools" drawer instead of the main bar.
inline constexpr std::array<std::string_view, 6> NICHE_CREATE{"mic",     "pitch",  "xshapes",
                                                              "inverse", "median", "detach"};
inline constexpr std::array<std::string_view, 3> NICHE_AFFECT{"blindness", "shapeswap", "micexpand"};

bool isNicheCreate(std::string_view id);
bool isNicheAffect(std::string_view id);

// The "More tools" button is highlighted while a drawer tool or a drawer affect is in use, so that a tool
// in use is never out of sight.
bool moreToolsActive(const Engine& engine, const std::vector<AffectModule*>& affects);

// Fades the chrome kDelayMs after the last pointer activity, never while the pointer rests over it, and
// never before the user's first press: a new user sees the bar until they have done something.
class AutoHide {
  public:
    static constexpr double kDelayMs = 3200;

    AutoHide(Scheduler& scheduler, std::function<void(bool idle)> setIdle)
        : scheduler_(scheduler), setIdle_(std::move(setIdle)) {}
    ~AutoHide();
    AutoHide(const AutoHide&) = delete;
    AutoHide& operator=(const AutoHide&) = delete;

    // Brings the chrome back and restarts the countdown (once the user has pressed).
    void show();
    // A press anywhere: the countdown runs from now on.
    void pressed() {
        pressed_ = true;
        show();
    }
    // The pointer entered (true) or left (false) the chrome's interactive elements.
    void setOver(bool over);
    bool idle() const { return idle_; }

  private:
    void setIdle(bool idle);

    Scheduler& scheduler_;
    std::function<void(bool)> setIdle_;
    TimerId timer_ = 0;
    bool over_ = false;
    bool pressed_ = false;
    bool idle_ = false;
};

// What the toolbar needs from its host besides the engine.
struct ToolbarHost {
    Dom& dom;
    Scheduler& scheduler;
    FileSaver& files;
    PngExport& png;
    KeyGlyphs glyphs = KeyGlyphs::Control;  // how the shortcuts shown are written
};

class Toolbar {
  public:
    enum class Popover { Brand, Download, More };

    // Builds the whole chrome, attaches the Blind hint pill to the document body, installs `update` as the
    // engine's onChange (replacing any handler set before), starts auto-hide and runs `update` once.
    // Module lists are in registry order; the two callbacks are optional.
    Toolbar(const ToolbarHost& host, Engine& engine, std::vector<CreateModule*> creates,
            std::vector<AffectModule*> affects, std::function<void()> openLibrary = {},
            std::function<void()> openTrace = {});
    ~Toolbar();
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    // The chrome root (krv-ui), for the caller to place into the application container.
    const ElementPtr& root() const { return root_; }

    // Recomputes every visible state from the engine: highlights, disabled Undo and Re-roll, indicators, ink
    // strip and parameter strip.
    void update();

    // The brand menu's sketch commands: "New sketch" (without it the drawing is cleared), "Sketchbook" and
    // "Open…" (each called when chosen).
    struct SketchCommands {
        std::function<void()> newSketch;
        std::function<void()> sketchbook;
        std::function<void()> open;
    };
    void setSketchCommands(SketchCommands commands) { sketchCommands_ = std::move(commands); }

    // What the popover's opener does: closes the other two, then opens or closes this one.
    void togglePopover(Popover which);
    // What Escape does anywhere in the page: closes the open popover.
    void closePopovers();
    // Chooses the tool as its button does (Trace with no image yet opens the image chooser as well).
    void chooseCreate(CreateModule& module);
    bool isOpen(Popover which) const { return popovers_[index(which)].open; }

  private:
    struct PopoverState {
        ElementPtr panel;
        ElementPtr opener;
        bool open = false;
    };
    static size_t index(Popover p) { return static_cast<size_t>(p); }
    void setOpen(Popover which, bool open);
    void closeOnOutsidePress(DomEvent& e);
    void buildBrandMenu();
    void buildDownloadMenu();
    void buildActions(Element& bar);
    void watchHover(Element& element);

    Dom& dom_;
    Scheduler& scheduler_;
    FileSaver& files_;
    PngExport& png_;
    KeyGlyphs glyphs_;
    Engine& engine_;
    std::vector<CreateModule*> creates_;
    std::vector<AffectModule*> affects_;
    std::function<void()> openLibrary_;
    std::function<void()> openTrace_;
    SketchCommands sketchCommands_;

    ElementPtr root_;
    ElementPtr bar_;
    std::array<PopoverState, 3> popovers_;
    ElementPtr moreCreateRow_;
    ElementPtr moreAffectRow_;
    std::vector<std::pair<CreateModule*, ElementPtr>> createButtons_;
    std::vector<std::pair<AffectModule*, ElementPtr>> affectButtons_;
    ElementPtr undo_;
    ElementPtr redo_;
    ElementPtr reroll_;
    ElementPtr mic_;
    ElementPtr blindHint_;
    std::unique_ptr<InkStrip> ink_;
    std::unique_ptr<ParamStrip> params_;
    AutoHide autoHide_;
    std::vector<ListenerHandle> pageListeners_;  // window and document; dropped first
};

// The chrome as start-up builds it; see Toolbar.
std::unique_ptr<Toolbar> buildToolbar(const ToolbarHost& host, Engine& engine,
                                      std::vector<CreateModule*> creates, std::vector<AffectModule*> affects,
                                      std::function<void()> openLibrary = {},
                                      std::function<void()> openTrace = {});

}  // namespace korvel
