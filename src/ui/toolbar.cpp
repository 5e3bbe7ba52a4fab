/*
 * Builds the tool bar with its three popovers, parameter strip, microphone indicator and Blind
 * hint, and keeps them in step with the engine. Clicks go one way, to the engine or a callback;
 * the look of the buttons comes back the other way, through the engine's onChange into update(),
 * which rereads the whole state. The constructor assembles the parts in a fixed order, since later
 * steps use the panels, openers and rows stored by earlier ones. AutoHide fades the chrome after a
 * pause in pointer activity and is fed by hover, window and focus listeners.
 */
#include "ui/toolbar.h"

#include <algorithm>

#include "export/export_files.h"
#include "export/png_export.h"
#include "ui/icons.h"
#include "ui/tool_tip.h"

namespace korvel {

namespace {

constexpr std::string_view kProjectPage = "https://korvel.app/";
// This id and the next are compared with manifest ids; if a module's id changes, its hint or its
// image chooser stops appearing without any error.
constexpr std::string_view kBlindId = "blindness";
constexpr std::string_view kTraceId = "trace";

ElementPtr div(Dom& dom, std::string_view className) {
    ElementPtr el = dom.create("div");
    el->setClass(className);
    return el;
}

ElementPtr textEl(Dom& dom, std::string_view tag, std::string_view className, std::string_view text) {
    ElementPtr el = dom.create(tag);
    // Callers pass an empty class name for a bare element, such as the text span of a drawer
    // entry.
    if (!className.empty()) el->setClass(className);
    el->setText(text);
    return el;
}

// The label goes into both title and aria-label, so a caller can change one alone: buildActions
// puts the key into the title, and addToolTip removes the title, while the accessible name stays.
// The explicit type keeps the button from submitting a form.
ElementPtr pushButton(Dom& dom, std::string_view label) {
    ElementPtr b = dom.create("button");
    b->setAttribute("type", "button");
    b->setAttribute("title", label);
    b->setAttribute("aria-label", label);
    return b;
}

// A square button that shows only its icon; the label is its tooltip and accessible name.
ElementPtr iconButton(Dom& dom, std::string_view icon, std::string_view label) {
    ElementPtr b = pushButton(dom, label);
    b->setClass("krv-btn");
    b->append(icons::makeIcon(dom, icon));
    return b;
}

// A drawer entry: the icon followed by the label as visible text, so rarer tools read by name.
ElementPtr labeledButton(Dom& dom, std::string_view icon, std::string_view label) {
    ElementPtr b = pushButton(dom, label);
    b->setClass("krv-btn");
    // A second class beside krv-btn, so that styles for all buttons and those for drawer entries
    // can both apply.
    b->setClass("krv-more-btn");
    b->append(icons::makeIcon(dom, icon));
    b->append(textEl(dom, "span", "", label));
    return b;
}

// The group is appended at once, so the order of these calls is the order along the bar.
ElementPtr groupEl(Dom& dom, Element& parent) {
    ElementPtr g = div(dom, "krv-group");
    parent.append(g);
    return g;
}

void sepEl(Dom& dom, Element& parent) {
    parent.append(div(dom, "krv-sep"));
}

ElementPtr menuButton(Dom& dom, std::string_view label, bool ghost) {
    ElementPtr b = dom.create("button");
    b->setAttribute("type", "button");
    b->setClass("krv-menu-btn");
    if (ghost) b->setClass("ghost");
    b->setText(label);
    return b;
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view id) {
    return std::find(set.begin(), set.end(), id) != set.end();
}

}  // namespace

// Decides two things that must agree: whether the constructor puts a tool in the drawer, and
// whether moreToolsActive lights the drawer's button for it.
bool isNicheCreate(std::string_view id) {
    return contains(NICHE_CREATE, id);
}
bool isNicheAffect(std::string_view id) {
    return contains(NICHE_AFFECT, id);
}

// True when something chosen sits in the drawer, where its own pressed button is out of sight
// while the drawer is closed. A drawer create tool is enough by itself; otherwise one affect must
// be both in the drawer and active, so an active affect on the bar does not count.
bool moreToolsActive(const Engine& engine, const std::vector<AffectModule*>& affects) {
    if (isNicheCreate(engine.activeCreate().manifest.id)) return true;
    return std::any_of(affects.begin(), affects.end(), [&](const AffectModule* m) {
        return isNicheAffect(m->manifest.id) && engine.isAffectActive(*m);
    });
}

// ---- auto-hide ----

AutoHide::~AutoHide() {
    // The pending callback captures this, so it must not fire after the object is gone.
    if (timer_ != 0) scheduler_.clearTimeout(timer_);
}

void AutoHide::setIdle(bool idle) {
    // The callback runs on a change only; show() arrives with each pointer move and would
    // otherwise set the same class again and again.
    if (idle == idle_) return;
    idle_ = idle;
    setIdle_(idle);
}

// Brings the chrome back and restarts the countdown. A move halfway through the delay cancels the
// old timer, so the chrome fades one full kDelayMs after that move, not half of it.
void AutoHide::show() {
    setIdle(false);
    // While pressed_ is unset no countdown starts, so the chrome stays visible however long the
    // pointer rests.
    if (!pressed_) return;
    if (timer_ != 0) scheduler_.clearTimeout(timer_);
    timer_ = scheduler_.setTimeout(kDelayMs, [this] {
        // Zero means no timer is pending; resetting it first keeps show() and the destructor from
        // clearing an id that has already fired.
        timer_ = 0;
        // Hover is read when the timer fires, not when it was set. If the pointer is over the
        // chrome then, nothing is rescheduled: the next show(), at the latest the one from
        // setOver(false), starts a new countdown.
        if (!over_) setIdle(true);
    });
}

void AutoHide::setOver(bool over) {
    // Stored before show(), so entering and leaving both reveal the chrome and restart the delay;
    // leaving therefore gives a full delay before the fade.
    over_ = over;
    show();
}

// ---- toolbar ----

Toolbar::Toolbar(const ToolbarHost& host, Engine& engine, std::vector<CreateModule*> creates,
                 std::vector<AffectModule*> affects, std::function<void()> openLibrary,
                 std::function<void()> openTrace)
    : dom_(host.dom),
      scheduler_(host.scheduler),
      files_(host.files),
      png_(host.png),
      glyphs_(host.glyphs),
      engine_(engine),
      creates_(std::move(creates)),
      affects_(std::move(affects)),
      openLibrary_(std::move(openLibrary)),
      openTrace_(std::move(openTrace)),
      autoHide_(host.scheduler, [this](bool idle) { root_->setClass("idle", idle); }) {
    Dom& dom = dom_;
    // 1. The root and the bar.
    root_ = div(dom, "krv-ui");
    bar_ = div(dom, "krv-toolbar");
    bar_->setAttribute("role", "toolbar");
    bar_->setAttribute("aria-label", "Korvel tools");
    root_->append(bar_);

    // 2. The brand button.
    ElementPtr brand = pushButton(dom, "About Korvel");
    brand->setClass("krv-brand");
    brand->append(icons::makeIcon(dom, icons::brand));
    bar_->append(brand);
    // Each popover needs an opener and a panel in its slot. The openers are set here, after the
    // affect group and in buildActions; the panels in the two build methods and just below.
    popovers_[index(Popover::Brand)].opener = brand;

    // 3–5. The three popovers, hidden, in the root after the bar.
    buildBrandMenu();
    buildDownloadMenu();
    ElementPtr more = div(dom, "krv-menu");
    more->setClass("krv-more-menu");
    more->append(textEl(dom, "div", "krv-menu-title", "More tools"));
    more->append(textEl(dom, "div", "krv-more-label", "Draw — pick one"));
    moreCreateRow_ = div(dom, "krv-more-row");
    more->append(moreCreateRow_);
    more->append(textEl(dom, "div", "krv-more-label", "Affect — stack any"));
    moreAffectRow_ = div(dom, "krv-more-row");
    more->append(moreAffectRow_);
    popovers_[index(Popover::More)].panel = more;
    // All three panels must exist by now, as each slot is dereferenced. They are appended in slot
    // order, whatever order they were built in.
    for (PopoverState& p : popovers_) {
        p.panel->setHidden(true);
        root_->append(p.panel);
    }

    // 6. The ink strip, then a separator.
    ink_ = std::make_unique<InkStrip>(dom, scheduler_, engine_);
    bar_->append(ink_->element());
    sepEl(dom, *bar_);

    // 7. Create group; drawer tools go to the drawer's create row.
    ElementPtr createGroup = groupEl(dom, *bar_);
    // The members are used from here on, not the constructor's parameters, which were moved from
    // in the initializer list.
    for (CreateModule* m : creates_) {
        const bool niche = isNicheCreate(m->manifest.id);
        ElementPtr b = niche ? labeledButton(dom, m->manifest.icon, m->manifest.name)
                             : iconButton(dom, m->manifest.icon, m->manifest.name);
        // Must follow the button's creation: it takes away the title that pushButton set, and
        // appends the tooltip after the icon and label.
        addToolTip(dom, *b, m->manifest, glyphs_);
        // The lambda keeps the module's bare pointer, as do the button lists, so the modules must
        // outlive the toolbar.
        b->listen("click", [this, m](DomEvent&) { chooseCreate(*m); });
        (niche ? moreCreateRow_ : createGroup)->append(b);
        createButtons_.emplace_back(m, b);
    }
    sepEl(dom, *bar_);

    // 8. Affect group, then the "More tools" button at its end.
    ElementPtr affectGroup = groupEl(dom, *bar_);
    for (AffectModule* m : affects_) {
        const bool niche = isNicheAffect(m->manifest.id);
        ElementPtr b = niche ? labeledButton(dom, m->manifest.icon, m->manifest.name)
                             : iconButton(dom, m->manifest.icon, m->manifest.name);
        addToolTip(dom, *b, m->manifest, glyphs_);
        // The click does not touch the button itself; update() sets its pressed look, so an affect
        // toggled by other means is shown the same way.
        b->listen("click", [this, m](DomEvent&) { engine_.toggleAffect(*m); });
        (niche ? moreAffectRow_ : affectGroup)->append(b);
        affectButtons_.emplace_back(m, b);
    }
    ElementPtr moreButton = iconButton(dom, icons::more, "More tools");
    // Appended after the loop, so it stays last in the group however many affects there are.
    affectGroup->append(moreButton);
    popovers_[index(Popover::More)].opener = moreButton;
    sepEl(dom, *bar_);

    // 9. Undo, Re-roll, Clear, Download, Fullscreen.
    buildActions(*bar_);

    // 10. The parameter strip, after the popovers.
    params_ = std::make_unique<ParamStrip>(dom, engine_, affects_, openTrace_);
    root_->append(params_->element());

    // 11. The mic indicator, last in the root.
    mic_ = div(dom, "krv-mic");
    mic_->append(div(dom, "krv-mic-dot"));
    mic_->append(textEl(dom, "span", "", "mic live"));
    mic_->setHidden(true);
    root_->append(mic_);

    // 12. The Blind hint pill, on the body so that it never fades with the chrome.
    blindHint_ = div(dom, "krv-blind-hint");
    blindHint_->append(icons::makeIcon(dom, icons::blindHint));
    blindHint_->append(textEl(dom, "span", "", "Blind — your marks stay hidden until you lift the pen"));
    blindHint_->setHidden(true);
    dom.body().append(blindHint_);

    // Runs only after buildActions, which supplies the Download opener; before that the slot has
    // none to listen on.
    for (PopoverState& p : popovers_) {
        // The slot's position in the array is its Popover value. It is captured by value, because
        // p refers to a different slot on each pass.
        const Popover which = static_cast<Popover>(&p - popovers_.data());
        p.opener->setAttribute("aria-expanded", "false");
        p.opener->listen("click", [this, which](DomEvent&) { togglePopover(which); });
    }

    // Auto-hide: hovering the interactive parts holds the chrome; any pointer activity brings it back.
    watchHover(*bar_);
    for (PopoverState& p : popovers_) watchHover(*p.panel);
    watchHover(*params_->element());
    // Capture lets these listeners see an event before an element's own handler can stop it;
    // passive means that they only watch and never prevent the default action.
    const ListenOptions observe{.passive = true, .capture = true};
    // The page listeners capture this but sit on the window and the document, so their handles are
    // kept with the toolbar, which they must not outlast.
    pageListeners_.push_back(dom.listenWindow(
        "pointermove", [this](DomEvent&) { autoHide_.show(); }, observe));
    pageListeners_.push_back(dom.listenWindow(
        "pointerdown", [this](DomEvent&) { autoHide_.pressed(); }, observe));
    pageListeners_.push_back(dom.listenDocument(
        "pointerdown", [this](DomEvent& e) { closeOnOutsidePress(e); }, observe));
    // The keyboard counts too: focus moving into the chrome (a Tab into the faded bar) brings it back.
    root_->listen("focusin", [this](DomEvent&) { autoHide_.show(); });
    pageListeners_.push_back(dom.listenDocument(
        "keydown",
        [this](DomEvent& e) {
            // Escape is neither stopped nor prevented here, so other handlers, such as that of an
            // open panel, still receive it.
            if (e.key() == "Escape") closePopovers();
        },
        observe));

    // 13. Take over the change notification, show, and reflect the engine once.
    engine_.onChange = [this] { update(); };
    autoHide_.show();
    // onChange reports later changes only, so the starting state has to be read once by hand. This
    // comes last because update() dereferences the strips, the action buttons, the indicator and
    // the hint.
    update();
}

Toolbar::~Toolbar() {
    // The handler captures this, and the engine is only referenced here and may live on, so a
    // later change must not call into a destroyed toolbar.
    engine_.onChange = nullptr;
}

void Toolbar::buildBrandMenu() {
    Dom& dom = dom_;
    ElementPtr menu = div(dom, "krv-menu");
    menu->append(textEl(dom, "div", "krv-menu-title", "Korvel"));
    menu->append(textEl(dom, "div", "krv-menu-sub",
                        "An open drawing project for the web and the desktop. Pick one draw tool, then stack "
                        "affects to warp it. There is no wrong mark."));
    ElementPtr keys = div(dom, "krv-menu-keys");
    // Key texts come from shortcutLabel with the glyphs the host chose, so the list shows the same
    // key names as the Undo and Redo tooltips.
    for (auto [action, word] :
         {std::pair{Shortcut::Undo, "Undo"}, std::pair{Shortcut::Redo, "Redo"},
          std::pair{Shortcut::ExportPng, "PNG"}, std::pair{Shortcut::ExportSvg, "SVG"},
          std::pair{Shortcut::Open, "Open"}, std::pair{Shortcut::Sketchbook, "Sketchbook"}}) {
        ElementPtr entry = dom.create("span");
        entry->append(textEl(dom, "kbd", "", shortcutLabel(action, glyphs_)));
        entry->append(textEl(dom, "span", "", std::string(" ") + word));
        keys->append(entry);
    }
    menu->append(keys);

    ElementPtr actions = div(dom, "krv-menu-actions");
    ElementPtr sketch = menuButton(dom, "New sketch", false);
    sketch->listen("click", [this](DomEvent&) {
        setOpen(Popover::Brand, false);
        // The commands are looked up at the click, not while the menu is built, so they may be set
        // after construction. Without a newSketch command the button clears the drawing instead;
        // Sketchbook and Open have no such fallback and just close the menu.
        if (sketchCommands_.newSketch) {
            sketchCommands_.newSketch();
        } else {
            engine_.clear();
        }
    });
    ElementPtr book = menuButton(dom, "Sketchbook", true);
    book->listen("click", [this](DomEvent&) {
        setOpen(Popover::Brand, false);
        if (sketchCommands_.sketchbook) sketchCommands_.sketchbook();
    });
    ElementPtr open = menuButton(dom, "Open…", true);
    open->listen("click", [this](DomEvent&) {
        setOpen(Popover::Brand, false);
        if (sketchCommands_.open) sketchCommands_.open();
    });
    ElementPtr sets = menuButton(dom, "Shape sets", true);
    sets->listen("click", [this](DomEvent&) {
        if (openLibrary_) openLibrary_();
        setOpen(Popover::Brand, false);
    });
    ElementPtr trace = menuButton(dom, "Trace image", true);
    trace->listen("click", [this](DomEvent&) {
        if (openTrace_) openTrace_();
        setOpen(Popover::Brand, false);
    });
    ElementPtr link = textEl(dom, "a", "krv-menu-link", "Project page ↗");
    link->setAttribute("href", kProjectPage);
    link->setAttribute("target", "_blank");
    link->setAttribute("rel", "noopener noreferrer");
    link->listen("click", [this](DomEvent& e) {
        // The browser's own navigation is cancelled so that the page opens once, through
        // openExternal. The href stays, as an anchor without one cannot be reached with Tab.
        e.preventDefault();
        dom_.openExternal(kProjectPage);
    });
    for (const ElementPtr& el : {sketch, book, open, sets, trace, link}) actions->append(el);
    menu->append(actions);
    popovers_[index(Popover::Brand)].panel = menu;
}

void Toolbar::buildDownloadMenu() {
    Dom& dom = dom_;
    ElementPtr menu = div(dom, "krv-menu");
    menu->setClass("krv-export-menu");
    menu->append(textEl(dom, "div", "krv-menu-title", "Download"));
    menu->append(textEl(dom, "div", "krv-menu-sub",
                        "Choose a format. SVG keeps everything as editable vectors; PNG is a flat "
                        "high-resolution image."));
    ElementPtr actions = div(dom, "krv-menu-actions");
    ElementPtr svg = menuButton(dom, "SVG — vector", false);
    svg->listen("click", [this](DomEvent&) {
        exportSvgFile(engine_.scene(), files_, scheduler_);
        setOpen(Popover::Download, false);
    });
    ElementPtr png = menuButton(dom, "PNG — image", true);
    png->listen("click", [this](DomEvent&) {
        // Closed first: an export that cannot draw raises, and the popover should not stay stuck open.
        setOpen(Popover::Download, false);
        png_.start(engine_.scene(), 2);
    });
    actions->append(svg);
    actions->append(png);
    menu->append(actions);
    popovers_[index(Popover::Download)].panel = menu;
}

void Toolbar::buildActions(Element& bar) {
    Dom& dom = dom_;
    ElementPtr group = groupEl(dom, bar);
    // Named by what they do; the key is in the tooltip, so the name is the same on every platform.
    undo_ = iconButton(dom, icons::undo, "Undo");
    undo_->setAttribute("title", "Undo (" + shortcutLabel(Shortcut::Undo, glyphs_) + ")");
    undo_->listen("click", [this](DomEvent&) { engine_.undo(); });
    // Beside Undo for hands without a keyboard (touch).
    redo_ = iconButton(dom, icons::redo, "Redo");
    redo_->setAttribute("title", "Redo (" + shortcutLabel(Shortcut::Redo, glyphs_) + ")");
    redo_->listen("click", [this](DomEvent&) { engine_.redo(); });
    reroll_ = iconButton(dom, icons::reroll, "Re-roll the last stroke (R)");
    reroll_->listen("click", [this](DomEvent&) { engine_.reroll(); });
    ElementPtr clear = iconButton(dom, icons::clear, "Clear");
    clear->listen("click", [this](DomEvent&) { engine_.clear(); });
    ElementPtr download = iconButton(dom, icons::download, "Download…");
    popovers_[index(Popover::Download)].opener = download;
    ElementPtr fullscreen = iconButton(dom, icons::fullscreen, "Fullscreen");
    fullscreen->listen("click", [this](DomEvent&) { dom_.toggleFullscreen(); });
    // This list sets the order on the bar; the order in which the buttons were created above does
    // not matter.
    for (const ElementPtr& b : {undo_, redo_, reroll_, clear, download, fullscreen}) group->append(b);
}

// Going from one watched part to another fires a leave and then an enter; the leave only restarts
// the delay, so the chrome does not flicker on the way.
void Toolbar::watchHover(Element& element) {
    element.listen("pointerenter", [this](DomEvent&) { autoHide_.setOver(true); });
    element.listen("pointerleave", [this](DomEvent&) { autoHide_.setOver(false); });
}

void Toolbar::chooseCreate(CreateModule& module) {
    // The tool is chosen before the chooser is asked for, and nothing here waits for an image or
    // takes the choice back. Choosing trace again while there is still no image asks for the
    // chooser again.
    engine_.setCreate(module);
    // With no image yet the chooser opens at once, so the tool never looks inert.
    if (module.manifest.id == kTraceId && openTrace_ && !engine_.getTraceImage()) openTrace_();
}

// Keeps the open flag, the panel's visibility and aria-expanded in step. Change a popover through
// this method, or togglePopover and closePopovers will act on a stale flag. Calling it with the
// current state is harmless.
void Toolbar::setOpen(Popover which, bool open) {
    PopoverState& p = popovers_[index(which)];
    p.open = open;
    p.panel->setHidden(!open);
    p.opener->setAttribute("aria-expanded", open ? "true" : "false");
}

void Toolbar::togglePopover(Popover which) {
    for (size_t i = 0; i < popovers_.size(); ++i) {
        // The others are closed and the chosen one is left alone, so its own state can still be
        // read below. With Brand open, a click on Download closes Brand and then opens Download; a
        // second click finds Download open and closes it.
        if (i != index(which)) setOpen(static_cast<Popover>(i), false);
    }
    setOpen(which, !isOpen(which));
}

void Toolbar::closePopovers() {
    for (size_t i = 0; i < popovers_.size(); ++i) {
        if (popovers_[i].open) setOpen(static_cast<Popover>(i), false);
    }
}

void Toolbar::closeOnOutsidePress(DomEvent& e) {
    // A press on a popover's own opener is left to the opener's toggle.
    for (size_t i = 0; i < popovers_.size(); ++i) {
        const PopoverState& p = popovers_[i];
        // The press comes before the click. If a press on the opener closed its popover here, the
        // click that follows would find it closed and open it again, so the opener could never
        // close it.
        if (!p.open || e.targetWithin(*p.panel) || e.targetWithin(*p.opener)) continue;
        setOpen(static_cast<Popover>(i), false);
    }
}

void Toolbar::update() {
    auto pressed = [](Element& button, bool on) {
        button.setClass("active", on);
        button.setAttribute("aria-pressed", on ? "true" : "false");
    };
    // Compared by address, so creates_ must hold the very objects the engine works with; an equal
    // copy would never show as pressed.
    for (auto& [module, button] : createButtons_) pressed(*button, module == &engine_.activeCreate());
    for (auto& [module, button] : affectButtons_) pressed(*button, engine_.isAffectActive(*module));
    popovers_[index(Popover::More)].opener->setClass("active", moreToolsActive(engine_, affects_));
    undo_->setDisabled(!engine_.canUndo());
    redo_->setDisabled(!engine_.canRedo());
    reroll_->setDisabled(!engine_.canReroll());
    mic_->setHidden(!engine_.isAudioEnabled());
    // The hint depends on the affect being active, not on a stroke being drawn, so it stays up
    // between strokes.
    const bool blind = std::any_of(affects_.begin(), affects_.end(), [&](const AffectModule* m) {
        return m->manifest.id == kBlindId && engine_.isAffectActive(*m);
    });
    blindHint_->setHidden(!blind);
    ink_->refresh();
    params_->renderParams();
}

std::unique_ptr<Toolbar> buildToolbar(const ToolbarHost& host, Engine& engine,
                                      std::vector<CreateModule*> creates, std::vector<AffectModule*> affects,
                                      std::function<void()> openLibrary, std::function<void()> openTrace) {
    // The lists and callbacks are taken by value and moved on, so a caller that passes temporaries
    // pays for no copy.
    return std::make_unique<Toolbar>(host, engine, std::move(creates), std::move(affects),
                                     std::move(openLibrary), std::move(openTrace));
}

}  // namespace korvel
