// Start-up of the page: builds the view, renderer, shape library, modules and engine, attaches input,
// restores the autosaved drawing and the stored shape sets, and then starts the frame loop.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "storage/indexed_drawing_store.h"
#include "storage/kept_copies.h"
#include "storage/korvel_db.h"
#include "library/shape_library.h"
#include "storage/single_editor.h"
#include "export/export_files.h"
#include "input/pointer_input.h"
#include "modules/registry.h"
#include "ui/library_panel.h"
#include "ui/library_reaction.h"
#include "ui/page_notices.h"
#include "ui/toolbar.h"
#include "ui/trace_image.h"
#include "web/js_api.h"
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

constexpr int kPointerScratch = 12 + 8 * 256;  // one event and up to 256 coalesced samples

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

struct App {
    WebScheduler scheduler;
    WebRandomness randomness;
    WebImageDecoder images;
    WebAudioInput audio;
    WebDatabaseHost database;
    KorvelDb db{database};
    WebLocalStore localStore;
    IndexedDrawingStore store{db, scheduler, randomness, &localStore};
    // 4. The shape library, before the modules; its stored sets are loaded with the drawing's restore.
    WebXmlParser xml;
    ShapeLibrary library{db, scheduler, randomness, xml};
    WebFiles files{scheduler};
    KeptCopies keptCopies{db, files, scheduler};
    WebSurfaces surfaces;
    WebElementSurfaces previews{surfaces};
    std::unique_ptr<Surface> view;
    std::unique_ptr<WebRenderer> renderer;
    std::vector<std::unique_ptr<CreateModule>> creates;
    std::vector<std::unique_ptr<AffectModule>> affects;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<PointerInput> pointer;
    std::vector<double> pointerScratch = std::vector<double>(kPointerScratch);
    WebDom dom;
    ElementPtr container;
    std::unique_ptr<TraceImageChooser> traceChooser;
    std::unique_ptr<LibraryPanel> libraryPanel;
    std::unique_ptr<Toolbar> toolbar;
    std::unique_ptr<ClearTraceButton> clearTrace;
    WebEditorLock editorLock;
    std::unique_ptr<SingleEditor> editor;
    std::unique_ptr<PageNotices> notices;
};

// The module lists as the toolbar takes them: registry order, owned by the App.
template <typename T>
std::vector<T*> pointers(const std::vector<std::unique_ptr<T>>& modules) {
    std::vector<T*> out;
    for (const auto& m : modules) out.push_back(m.get());
    return out;
}

App* app = nullptr;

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

EM_BOOL onKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    const bool modifier = e->metaKey || e->ctrlKey;
    if (!modifier) return EM_FALSE;
    std::string key = e->key;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (key == "z") {
        reportErrors([] { app->engine->undo(); });
        return EM_TRUE;
    }
    if (e->shiftKey && key == "p") {
        reportErrors([] { exportPngFile(*app->renderer, app->engine->scene(), app->files, app->scheduler, 2); });
        return EM_TRUE;
    }
    if (e->shiftKey && key == "s") {
        reportErrors([] { exportSvgFile(app->engine->scene(), app->files, app->scheduler); });
        return EM_TRUE;
    }
    return EM_FALSE;
}

void start() {
    app = new App();
    // 1. The container.
    app->container = app->dom.byId("app");
    if (!app->container) throw std::runtime_error("#app not found");
    // 2–3. The view and the renderer.
    app->view = app->surfaces.makeView("app", "krv-canvas");
    app->renderer = std::make_unique<WebRenderer>(app->surfaces, *app->view);
    // 5. The modules, in registry order.
    app->creates = createModules(&app->library);
    app->affects = affectModules();
    // 6. The engine, with the first tool active.
    EngineHost host{*app->renderer, app->scheduler, app->randomness, app->images, app->store, app->audio};
    app->engine = std::make_unique<Engine>(host, *app->creates.front(), viewWidth(), viewHeight(), devicePixelRatio());
    // 7. Every module's parameters exist before it is first chosen.
    for (auto& m : app->creates) app->engine->ensureConfig(m->manifest);
    for (auto& m : app->affects) app->engine->ensureConfig(m->manifest);
    // 8. Pointer input.
    app->pointer = std::make_unique<PointerInput>(*app->engine);
    korvel_pointer_listen(static_cast<RecordingSurface&>(*app->view).handle(), app->pointerScratch.data(),
                          kPointerScratch);
    CreateModule* stamp = moduleById(app->creates, "stamp");
    CreateModule* trace = moduleById(app->creates, "trace");
    // 9. The hidden chooser of trace images; a chosen image switches to Trace.
    app->traceChooser = std::make_unique<TraceImageChooser>(
        app->dom, *app->container, *app->engine, trace,
        [](std::string_view warning) { korvel_console_warn(std::string(warning).c_str()); });
    // 10. The shape sets panel.
    app->libraryPanel = buildLibraryPanel({app->dom, app->scheduler, app->previews}, app->library, *app->engine);
    app->container->append(app->libraryPanel->el());
    // 11. The toolbar; it takes over the engine's change notification.
    ToolbarHost chrome{app->dom, app->scheduler, app->files, *app->renderer};
    app->toolbar = buildToolbar(
        chrome, *app->engine, pointers(app->creates), pointers(app->affects), [] { app->libraryPanel->open(); },
        [] { app->traceChooser->open(); });
    app->container->append(app->toolbar->root());
    // 12. The "Clear trace image" button, shown exactly while there is a trace image: every change
    // notification reaches the toolbar first, then the button.
    app->clearTrace = std::make_unique<ClearTraceButton>(app->dom, *app->container, *app->engine);
    app->engine->onChange = [toolbarUpdate = app->engine->onChange] {
        if (toolbarUpdate) toolbarUpdate();
        app->clearTrace->refresh();
    };
    // 13. The shape library's change reaction: the Stamp tool's set choices and the panel follow it.
    app->library.onChange = [stamp] {
        reactToLibraryChange(*app->engine, stamp, app->library, [] { app->libraryPanel->refresh(); });
    };
    // 14. Files dropped anywhere: the first raster image is traced over, SVG files are imported.
    acceptFileDrops(*app->container, *app->traceChooser,
                    [](const UserFiles& files) { app->libraryPanel->offerDrop(files); });
    // 15–16. Window resize and keyboard shortcuts.
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKeyDown);
    korvel_page_hide_listen();
    // One editor per drawing: the notices follow the editor lock and the outcome of saves.
    app->editor = std::make_unique<SingleEditor>(app->editorLock, app->scheduler, *app->engine);
    app->notices = std::make_unique<PageNotices>(app->dom, *app->container, *app->toolbar->root(),
                                                 *app->editor, app->store, app->keptCopies);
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
    app->editor->start([settled] { app->engine->restore(settled); });
    // 18. Offline support of the web build (never inside the desktop shell); failures are ignored.
    korvel_register_offline_worker();
}

}  // namespace
}  // namespace korvel::web

extern "C" {

// One pointer event from the binding (layout in binding.js); returns what to do with the real event.
EMSCRIPTEN_KEEPALIVE int korvel_pointer_event(const double* d) {
    using namespace korvel;
    PointerEventRecord ev;
    ev.type = static_cast<PointerEventType>(static_cast<int>(d[0]));
    ev.pointerId = static_cast<int>(d[1]);
    const int code = static_cast<int>(d[2]);
    ev.pointerType = code == 1 ? PointerType::Pen : code == 2 ? PointerType::Touch : PointerType::Mouse;
    auto read = [](const double* r, PointerReading& out) {
        out.x = r[0];
        out.y = r[1];
        out.timeStamp = r[2];
        out.pressure = r[3];
        out.tiltX = r[4];
        out.tiltY = r[5];
        out.twist = r[6];
        out.buttons = static_cast<int>(r[7]);
    };
    read(d + 3, ev);
    const int n = static_cast<int>(d[11]);
    ev.coalesced.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) read(d + 12 + 8 * i, ev.coalesced[static_cast<size_t>(i)]);
    PointerOutcome out;
    web::reportErrors([&] { out = web::app->pointer->handle(ev); });
    return (out.preventDefault ? 1 : 0) | (out.capture ? 2 : 0) | (out.release ? 4 : 0) | (out.focus ? 8 : 0);
}

// The view takes right-button drags for drawing: no context menu over it.
EMSCRIPTEN_KEEPALIVE int korvel_view_context_menu() { return 0; }

EMSCRIPTEN_KEEPALIVE void korvel_page_hidden() {
    if (korvel::web::app && korvel::web::app->engine) korvel::web::app->engine->flushSave();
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
