// Start-up of the page: builds the view, renderer, shape library, modules and engine, attaches input,
// opens the sketch shown last (its autosaved drawing) and the stored shape sets, and then starts the frame
// loop.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "export/export_files.h"
#include "export/png_export.h"
#include "input/pointer_input.h"
#include "library/shape_library.h"
#include "modules/registry.h"
#include "storage/journal_database.h"
#include "storage/kept_copies.h"
#include "storage/korvel_db.h"
#include "storage/mirrored_store.h"
#include "storage/open_sketch_store.h"
#include "storage/single_editor.h"
#include "storage/sketchbook.h"
#include "ui/drawing_opener.h"
#include "ui/export_progress.h"
#include "ui/library_panel.h"
#include "ui/library_reaction.h"
#include "ui/microphone_notice.h"
#include "ui/module_keys.h"
#include "ui/page_notices.h"
#include "ui/shortcuts.h"
#include "ui/sketchbook_controller.h"
#include "ui/sketchbook_panel.h"
#include "ui/tool_hints.h"
#include "ui/toolbar.h"
#include "ui/trace_image.h"
#include "web/js_api.h"
#include "web/pointer_events.h"
#include "web/web_audio_input.h"
#include "web/web_database.h"
#include "web/web_dom.h"
#include "web/web_editor_lock.h"
#include "web/web_files.h"
#include "web/web_platform.h"
#include "web/web_renderer.h"
#include "web/web_surfaces.h"
#include "web/web_xml_parser.h"

namespace korvel::web {

namespace {

double devicePixelRatio() {
    const double r = emscripten_get_device_pixel_ratio();
    return std::min(r > 0 ? r : 1.0, 2.5);
}

double viewWidth() {
    const double w = korvel_view_width();
    return w > 0 ? w : 1024;
}

double viewHeight() {
    const double h = korvel_view_height();
    return h > 0 ? h : 768;
}

// Where the focus is for the keys: 1 in a text field, 2 in a drop-down list, 0 elsewhere.
int keyFocus() {
    return korvel_typing_in_field();
}

// What the page is made of. The platform services, the stores and the shape library are made with it, in
// this order, before the first step of start(); the rest are made by the steps.
struct App {
    WebScheduler scheduler;
    WebRandomness randomness;
    WebImageDecoder images;
    WebAudioInput audio;
    // In the desktop shell the database keeps each value in its record, where a kill cannot part them.
    WebDatabaseHost database{WebShellMirror::offered()};
    KorvelDb db{database};
    // Local storage, mirrored in the desktop shell by files it keeps on disk before it answers, so that the
    // journal of the last change outlives a kill.
    WebLocalStore localStorage;
    std::unique_ptr<WebShellMirror> shellMirror = WebShellMirror::inShell();
    MirroredStore localStore{localStorage, shellMirror.get()};
    // In a browser, which may keep local storage in memory for a while, the journals are also kept in a
    // database whose writes are on disk a moment after each change. (The shell's files are on disk before
    // it answers: there they would be kept twice for nothing.)
    std::unique_ptr<JournalDatabase> journals =
        shellMirror ? nullptr : std::make_unique<JournalDatabase>(database);
    // The store of the sketch the page shows; the sketchbook holds every sketch's description.
    OpenSketchStore store{db, scheduler, randomness, &localStore, DrawingKeys{}, journals.get()};
    Sketchbook sketchbook{db, &localStore, scheduler, randomness};
    // The shape library exists before the modules (step 4 hands it to them); its stored sets load in step 17.
    WebXmlParser xml;
    ShapeLibrary library{db, scheduler, randomness, xml};
    WebFiles files{scheduler};
    KeptCopies keptCopies{db, files, scheduler};
    WebSurfaces surfaces;
    WebElementSurfaces previews{surfaces};
    std::unique_ptr<Surface> view;
    std::unique_ptr<WebRenderer> renderer;
    std::unique_ptr<PngExport> png;
    std::unique_ptr<ExportProgress> pngProgress;
    std::vector<std::unique_ptr<CreateModule>> creates;
    std::vector<std::unique_ptr<AffectModule>> affects;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<PointerInput> pointer;
    std::unique_ptr<PointerEvents> pointerEvents;
    WebDom dom;
    ElementPtr container;
    std::unique_ptr<TraceImageChooser> traceChooser;
    std::unique_ptr<LibraryPanel> libraryPanel;
    std::unique_ptr<Toolbar> toolbar;
    std::unique_ptr<ToolHints> hints;
    std::unique_ptr<ClearTraceButton> clearTrace;
    WebEditorLock editorLock;
    std::unique_ptr<SingleEditor> editor;
    std::unique_ptr<PageNotices> notices;
    std::unique_ptr<MicrophoneNotice> microphoneNotice;
    std::unique_ptr<SketchbookController> sketches;
    std::unique_ptr<DrawingOpener> opener;
    std::unique_ptr<SketchbookPanel> sketchbookPanel;
};

// The module lists as the toolbar takes them: registry order, owned by the App.
template <typename T>
std::vector<T*> pointers(const std::vector<std::unique_ptr<T>>& modules) {
    std::vector<T*> out;
    for (const auto& m : modules) out.push_back(m.get());
    return out;
}

App* app = nullptr;

void openSketchbook() {
    if (app->sketchbookPanel) app->sketchbookPanel->open();
}

CreateModule* moduleById(const std::vector<std::unique_ptr<CreateModule>>& modules, std::string_view id) {
    for (const auto& m : modules) {
        if (m->manifest.id == id) return m.get();
    }
    return nullptr;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
    reportErrors([] { app->engine->resize(viewWidth(), viewHeight(), devicePixelRatio()); });
    return EM_FALSE;
}

// A tool's or affect's key (ui/module_keys.h): chooses it as its button does. Not behind the shape sets or
// the sketchbook, and not during a stroke, whose mark a stray key must not change under the pen.
bool chooseModuleByKey(const KeyPress& press) {
    const std::string_view id = moduleForKey(press);
    if (id.empty()) return false;
    if (app->engine->isDrawing() || app->libraryPanel->isOpen() ||
        (app->sketchbookPanel && app->sketchbookPanel->isOpen())) {
        return false;
    }
    for (const auto& m : app->creates) {
        if (m->manifest.id == id) app->toolbar->chooseCreate(*m);
    }
    for (const auto& m : app->affects) {
        if (m->manifest.id == id) app->engine->toggleAffect(*m);
    }
    return true;
}

// The keyboard shortcuts (ui/shortcuts.h) and the tools' keys; a press they take is kept from the browser.
EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    const int focus = keyFocus();
    const KeyPress press{e->key,         e->ctrlKey != 0, e->metaKey != 0, e->shiftKey != 0,
                         e->altKey != 0, focus == 1,      e->repeat != 0,  focus == 2};
    const ShortcutActions actions{
        [] { reportErrors([] { app->engine->undo(); }); },
        [] { reportErrors([] { app->engine->redo(); }); },
        [] { reportErrors([] { app->png->start(app->engine->scene(), kShortcutPngScale); }); },
        [] { reportErrors([] { exportSvgFile(app->engine->scene(), app->files, app->scheduler); }); },
        [] { reportErrors([] { app->opener->choose(); }); },
        [] { reportErrors([] { openSketchbook(); }); },
        [] { reportErrors([] { app->engine->reroll(); }); },
    };
    if (dispatchShortcut(press, actions)) return EM_TRUE;
    bool chosen = false;
    reportErrors([&] { chosen = chooseModuleByKey(press); });
    return chosen ? EM_TRUE : EM_FALSE;
}

// A file the page was given and did not take: told to the user, and written to the console for whoever
// looks into what happened to it.
void tellRefusal(std::string_view text) {
    app->notices->tell(text);
    korvel_console_warn(("Korvel: " + std::string(text)).c_str());
}

void start() {
    app = new App();
    // 1. The container.
    app->container = app->dom.byId("app");
    if (!app->container) throw std::runtime_error("#app not found");
    // 2. The view.
    app->view = app->surfaces.makeView("app", "krv-canvas");
    // 3. The renderer.
    app->renderer = std::make_unique<WebRenderer>(app->surfaces, *app->view);
    // 4. The modules, in registry order.
    app->creates = createModules(&app->library);
    app->affects = affectModules();
    // 5. The engine, with the first tool active.
    EngineHost host{*app->renderer, app->scheduler, app->randomness, app->images, app->store, app->audio};
    app->engine =
        std::make_unique<Engine>(host, *app->creates.front(), viewWidth(), viewHeight(), devicePixelRatio());
    // 6. Every module's parameters exist before it is first chosen.
    for (auto& m : app->creates) app->engine->ensureConfig(m->manifest);
    for (auto& m : app->affects) app->engine->ensureConfig(m->manifest);
    // 7. Pointer input: the view's pointer events go to it.
    app->pointer = std::make_unique<PointerInput>(*app->engine);
    app->pointerEvents =
        std::make_unique<PointerEvents>(static_cast<RecordingSurface&>(*app->view).handle(), *app->pointer);
    CreateModule* stamp = moduleById(app->creates, "stamp");
    CreateModule* trace = moduleById(app->creates, "trace");
    // 8. The hidden chooser of trace images; a chosen image switches to Trace.
    app->traceChooser = std::make_unique<TraceImageChooser>(app->dom, *app->container, *app->engine,
                                                            app->images, trace, tellRefusal);
    // 9. The shape sets panel.
    app->libraryPanel =
        buildLibraryPanel({app->dom, app->scheduler, app->previews}, app->library, *app->engine);
    app->container->append(app->libraryPanel->el());
    // 10. The toolbar; it takes over the engine's change notification.
    app->png = std::make_unique<PngExport>(*app->renderer, app->files, app->scheduler);
    ToolbarHost chrome{app->dom, app->scheduler, app->files, *app->png,
                       korvel_command_keys() ? KeyGlyphs::Command : KeyGlyphs::Control};
    app->toolbar = buildToolbar(
        chrome, *app->engine, pointers(app->creates), pointers(app->affects),
        [] { app->libraryPanel->open(); }, [] { app->traceChooser->open(); });
    app->container->append(app->toolbar->root());
    app->toolbar->setSketchCommands({
        [] { app->sketches->create(); },
        [] { openSketchbook(); },
        [] { app->opener->choose(); },
    });
    // 11. The "Clear trace image" button, shown exactly while there is a trace image, and the hint of the
    // modules that ask for more than a drag: every change notification reaches the toolbar first, then
    // these.
    app->clearTrace = std::make_unique<ClearTraceButton>(app->dom, *app->container, *app->engine);
    std::vector<const ModuleManifest*> manifests;
    for (const auto& m : app->creates) manifests.push_back(&m->manifest);
    for (const auto& m : app->affects) manifests.push_back(&m->manifest);
    app->hints = std::make_unique<ToolHints>(app->dom, *app->engine, std::move(manifests));
    app->engine->onChange = [toolbarUpdate = app->engine->onChange] {
        if (toolbarUpdate) toolbarUpdate();
        app->clearTrace->refresh();
        app->hints->refresh();
        if (app->sketches) app->sketches->engineChanged();
    };
    // 12. The shape library's change reaction: the Stamp tool's set choices and the panel follow it.
    app->library.onChange = [stamp] {
        reactToLibraryChange(*app->engine, stamp, app->library, [] { app->libraryPanel->refresh(); });
    };
    // 13. Files dropped anywhere: the first raster image is traced over, Korvel's own files open as
    // sketches, other SVG files are imported into shape sets.
    acceptFileDrops(
        *app->container, *app->traceChooser, [](const UserFiles& files) { app->opener->offer(files); },
        tellRefusal);
    // 14. Window resize and keyboard shortcuts.
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
    // 15. A page that closes or is hidden saves what is pending (korvel_page_hidden).
    korvel_page_hide_listen();
    // 16. One editor per sketch: the notices follow the editor lock and the outcome of saves; a window
    // whose sketch is edited in another may turn to another sketch. The sketchbook opens the sketch the
    // start shows, and files the user opens as new sketches.
    app->editor = std::make_unique<SingleEditor>(app->editorLock, app->scheduler, *app->engine);
    app->notices = std::make_unique<PageNotices>(
        app->dom, *app->container, *app->toolbar->root(), *app->editor, app->store, app->keptCopies,
        std::vector<Notice::Action>{{"New sketch", [] { app->sketches->create(); }},
                                    {"Sketchbook", [] { openSketchbook(); }}});
    app->pngProgress = std::make_unique<ExportProgress>(
        app->dom, app->notices->area(), *app->png, [](std::string_view text) { app->notices->tell(text); });
    // The choices of a stored drawing that could not be read: what was drawn meanwhile joins it.
    app->notices->readAgain = [] { app->engine->restore(); };
    // A sound tool chosen with no microphone listening says so, once for each reason.
    app->microphoneNotice = std::make_unique<MicrophoneNotice>(
        app->shellMirror ? MicrophoneAsker::Shell : MicrophoneAsker::Browser,
        [](std::string_view text) { app->notices->tell(text); });
    app->engine->onMicrophoneMissing = [](AudioStart why, const std::string& module) {
        app->microphoneNotice->missing(why, module);
    };
    app->sketches = std::make_unique<SketchbookController>(SketchbookHost{
        *app->engine, app->sketchbook, app->store, *app->editor, *app->renderer, app->files, app->scheduler});
    app->sketches->onMessage = [](std::string_view text) { app->notices->tell(text); };
    app->sketches->onTurned = [] { app->notices->turned(); };
    app->opener = std::make_unique<DrawingOpener>(
        app->dom, *app->container, *app->sketches,
        [](const UserFiles& files) { app->libraryPanel->offerDrop(files); },
        [](std::string_view text) { app->notices->tell(text); });
    app->sketchbookPanel = std::make_unique<SketchbookPanel>(
        SketchbookPanelHost{app->dom, app->scheduler, [] { return viewWidth(); }}, *app->sketches);
    app->container->append(app->sketchbookPanel->el());
    // 17. The stored shape sets load while the page learns whether it edits and restores the drawing; the
    // frame loop starts once both have settled. Strokes drawn meanwhile are kept but not shown. Copies of
    // damaged drawings kept at earlier starts are listed then.
    auto unsettled = std::make_shared<int>(2);
    auto settled = [unsettled] {
        if (--*unsettled > 0) return;
        app->notices->keptAside().remind();
        app->engine->start();
    };
    app->library.load(settled);
    app->sketches->start(settled);
    // 18. Offline support of the web build (never inside the desktop shell); failures are ignored.
    korvel_register_offline_worker();
}

}  // namespace
}  // namespace korvel::web

extern "C" {

// The view takes right-button drags for drawing: no context menu over it.
EMSCRIPTEN_KEEPALIVE int korvel_view_context_menu() {
    return 0;
}

EMSCRIPTEN_KEEPALIVE void korvel_page_hidden() {
    if (!korvel::web::app || !korvel::web::app->engine) return;
    if (korvel::web::app->sketches) korvel::web::app->sketches->leaving();
    korvel::web::app->engine->flushSave();
}
}

int main() {
    try {
        korvel::web::start();
    } catch (const std::exception& e) {
        korvel_report_failure(e.what());
        return 1;
    }
    return 0;
}
