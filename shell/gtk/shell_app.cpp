#include "gtk/shell_app.h"

#include <glib-unix.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_config.h"
#include "asset_table.h"
#include "download_path.h"
#include "dropped_files.h"
#include "gtk/acceleration_policy.h"
#include "gtk/scheme_handler.h"
#include "journal_files.h"
#include "navigation_rule.h"
#include "opened_files.h"
#include "permission_rule.h"
#include "tablet_sample.h"

namespace korvel::shell {

namespace {

struct Shell {
    AssetTable assets{compiledAssets()};
    GtkApplication* app = nullptr;
    WebKitWebContext* context = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int crashReloads = 0;
    bool closing = false;
    DroppedFiles dropped;
    // The page's journals, kept on disk (journal_files.h), and the scripts each load of the page starts with.
    std::unique_ptr<JournalFiles> journals;
    WebKitUserContentManager* content = nullptr;
    // A drop of files from the desktop whose list has been asked for, and where it landed.
    bool dropPending = false;
    int dropX = 0;
    int dropY = 0;
    // The tokens of the latest drop, which the page's next file chooser takes for a while (handOver).
    std::vector<std::string> handover;
    guint handoverTimer = 0;
    // Files opened with Korvel wait here until the page has loaded, in the order they were opened.
    bool pageLoaded = false;
    std::vector<std::vector<DroppedFile>> waitingOpens;
    // For the smoke test: a recording of a pen's axes that the next mouse stroke plays (KORVEL_FAKE_PEN).
    std::string fakePenPath;
    std::vector<RecordedAxes> fakePen;
    size_t fakePenNext = 0;
    MicrophoneConsent microphone;
};

// ---- messages ----

void showMessage(Shell& shell, GtkMessageType type, const std::string& title, const std::string& detail) {
    // The dialog is shown without waiting, so the caller goes on at once and the response signal
    // destroys it. Titles and details go through "%s", so a percent sign in a file name or an
    // error text is not read as a format.
    GtkWidget* dialog =
        gtk_message_dialog_new(shell.window ? GTK_WINDOW(shell.window) : nullptr,
                               GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// A message about what the user asked for: in a dialog over the window, and on the standard error output,
// where whoever ran `korvel FILE` from a terminal reads it.
void tellUser(Shell& shell, const ShellMessage& message) {
    g_printerr("korvel: %s\n", (message.title + ": " + message.detail).c_str());
    if (shell.window && !shell.closing)
        showMessage(shell, GTK_MESSAGE_WARNING, message.title, message.detail);
}

// ---- the page's scripts and journals ----

void addScript(WebKitUserContentManager* content, const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// The bridge, and the journals kept on disk as they are now, for the next load of the page.
void installScripts(Shell& shell) {
    if (!shell.content) return;
    webkit_user_content_manager_remove_all_scripts(shell.content);
    addScript(shell.content, kBridgeScript);
    if (g_getenv("KORVEL_DEBUG")) {
        addScript(shell.content, kStallWatchScript);
        // For a benchmark of the page in this window: a script of its own, run before the page's.
        gchar* text = nullptr;
        if (const char* bench = g_getenv("KORVEL_BENCH_SCRIPT");
            bench && g_file_get_contents(bench, &text, nullptr, nullptr))
            addScript(shell.content, text);
        g_free(text);
    }
    addScript(shell.content, journalSnapshotScript(shell.journals->all()).c_str());
}

// A journal write of the page: {key, bytes} with the bytes in base64, or bytes null to remove the key.
gboolean onJournalMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    bool kept = false;
    if (jsc_value_is_object(message)) {
        JSCValue* key = jsc_value_object_get_property(message, "key");
        JSCValue* bytes = jsc_value_object_get_property(message, "bytes");
        if (jsc_value_is_string(key)) {
            gchar* name = jsc_value_to_string(key);
            if (jsc_value_is_string(bytes)) {
                gchar* text = jsc_value_to_string(bytes);
                gsize length = 0;
                guchar* raw = g_base64_decode(text, &length);
                kept =
                    shell.journals->keep(name, std::string_view(reinterpret_cast<const char*>(raw), length));
                g_free(raw);
                g_free(text);
            } else {
                kept = shell.journals->drop(name);
            }
            g_free(name);
        }
        g_object_unref(key);
        g_object_unref(bytes);
    }
    JSCValue* answer = jsc_value_new_boolean(jsc_value_get_context(message), kept);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

// ---- navigation ----

void openInBrowser(Shell& shell, const char* uri) {
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(GTK_WINDOW(shell.window), uri, GDK_CURRENT_TIME, &error)) {
        // showMessage copies the text into the dialog, so the error can be freed right after.
        showMessage(shell, GTK_MESSAGE_ERROR, "The link could not be opened", error->message);
        g_error_free(error);
    }
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own: show or download
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationRoute route = routeNavigation(uri ? uri : "");
    if (route == NavigationRoute::Stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // A load of the page (the first, a reload after a crash) starts with the journals as they are now.
        installScripts(shell);
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (route == NavigationRoute::Download) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    // The window never leaves the application and never opens a second one.
    webkit_policy_decision_ignore(decision);
    if (route == NavigationRoute::OpenInBrowser) openInBrowser(shell, uri);
    return TRUE;
}

// window.open(): there is never a second window; a web address goes to the system browser and a file the
// page made is saved.
// The web view's own menu (Back, Reload, Inspect...) belongs to a browser, not to a drawing program: it
// shows only where text is edited, for cut, copy and paste. TRUE keeps it closed.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
    return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

// Runs when the page asks for a new view. The address is routed by the same rule as a link, and
// the null result tells WebKit that no view was made, so the page's window.open gets no window.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    switch (routeNavigation(uri ? uri : "")) {
        case NavigationRoute::OpenInBrowser:
            openInBrowser(shell, uri);
            break;
        case NavigationRoute::Download:
            // No policy decision exists here to turn into a download, so the view is asked to
            // start one; it reports through download-started like the others.
            webkit_web_view_download_uri(view, uri);
            break;
        case NavigationRoute::Stay:
        case NavigationRoute::Refuse:
            break;
    }
    return nullptr;
}

// ---- permissions ----

void onMicrophoneAnswer(GtkDialog* dialog, int response, gpointer data) {
    std::unique_ptr<std::function<void(UserConsent)>> pending(
        static_cast<std::function<void(UserConsent)>*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*pending)(response == GTK_RESPONSE_ACCEPT ? UserConsent::Agreed : UserConsent::Declined);
}

// The question, over the window; `answer` receives the user's consent once.
void askAboutMicrophone(Shell& shell, std::function<void(UserConsent)> answer) {
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(shell.window), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Allow Korvel to use your microphone?");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             "The sound tools draw with the loudness and pitch they hear. "
                                             "Nothing is recorded or kept.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Don't Allow", GTK_RESPONSE_REJECT, "_Allow",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    auto* pending = new std::function<void(UserConsent)>(std::move(answer));
    g_signal_connect(dialog, "response", G_CALLBACK(onMicrophoneAnswer), pending);
    gtk_widget_show(dialog);
}

// The page asks before it asks the web view (MicrophoneConsent); the answer is whether it may.
gboolean onMicrophoneMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    webkit_script_message_reply_ref(reply);
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    auto give = [reply, context](bool allowed) {
        JSCValue* answer = jsc_value_new_boolean(context, allowed);
        webkit_script_message_reply_return_value(reply, answer);
        g_object_unref(answer);
        g_object_unref(context);
        webkit_script_message_reply_unref(reply);
    };
    if (!shell.microphone.needsQuestion()) {
        give(true);
        return TRUE;
    }
    askAboutMicrophone(shell, [&shell, give](UserConsent consent) {
        shell.microphone.answered(consent);
        give(consent == UserConsent::Agreed);
    });
    return TRUE;
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    PermissionRequest rule;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        rule.kind = PermissionKind::Media;
        rule.audio = webkit_user_media_permission_is_for_audio_device(media);
        rule.video = webkit_user_media_permission_is_for_video_device(media);
        rule.display = webkit_user_media_permission_is_for_display_device(media);
    }
    const char* uri = webkit_web_view_get_uri(view);
    const std::string origin = originOf(uri ? uri : "");
    rule.origin = origin;
    if (!mayAskUser(rule)) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    if (shell.microphone.standing() == UserConsent::Agreed) {
        webkit_permission_request_allow(request);
        return TRUE;
    }
    // A request the shell was not asked about first: the question is asked here.
    g_object_ref(request);
    askAboutMicrophone(shell, [&shell, request, rule, origin](UserConsent consent) {
        shell.microphone.answered(consent);
        PermissionRequest decided = rule;
        decided.origin = origin;
        if (grantPermission(decided, consent)) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        g_object_unref(request);
    });
    return TRUE;
}

// ---- downloads ----

std::filesystem::path downloadFolder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // The special directory is null when the user's configuration names none; downloads then go to
    // the home folder.
    return folder ? folder : g_get_home_dir();
}

// Picks the target path while WebKit holds the download back. Exceptions are caught here, since
// they must not pass through the C code that calls the handler. TRUE says the destination has been
// dealt with, also when the download was cancelled.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    const std::filesystem::path folder = downloadFolder();
    try {
        // With an error code the call does not throw. If the folder cannot be made, the download
        // itself fails later and onDownloadFailed reports it.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        const auto target = downloadDestination(folder, suggested ? suggested : "", [](const auto& p) {
            std::error_code e;
            // symlink_status looks at the link itself, so a link whose target is gone still counts
            // as a taken name. Following it would let the download write to wherever the link
            // points.
            return std::filesystem::exists(std::filesystem::symlink_status(p, e));
        });
        // Never replace a file that appears in the meantime: the download then fails and says so.
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, target.c_str());
    } catch (const std::exception& e) {
        showMessage(shell, GTK_MESSAGE_ERROR, "The file could not be saved", e.what());
        // Cancelling makes the download fail as cancelled, a case onDownloadFailed passes over, so
        // the user sees one message and not two.
        webkit_download_cancel(download);
    }
    return TRUE;
}

void onDownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    const char* target = webkit_download_get_destination(download);
    // The destination is null when the failure came before one was set; the message then holds
    // only the error text. With a path it reads "path: error".
    showMessage(shell, GTK_MESSAGE_ERROR, "The file could not be saved",
                std::string(target ? target : "") + (target ? ": " : "") + error->message);
}

void onDownloadFinished(WebKitDownload* download, gpointer) {
    if (const char* target = webkit_download_get_destination(download)) g_print("korvel: saved %s\n", target);
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // The signal comes from the context, so downloads from a navigation, from window.open and from
    // WebKit itself all get these handlers, and each download gets its own connections.
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), data);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), data);
}

// ---- the web view ----

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    g_printerr("korvel: the page's process ended (%s)\n",
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
    // The drawing is autosaved, so a reload brings it back; a page that keeps failing is not retried forever.
    if (++shell.crashReloads <= 3) {
        webkit_web_view_load_uri(view, kStartUri);
    } else {
        showMessage(shell, GTK_MESSAGE_ERROR, "Korvel stopped working",
                    "The page failed repeatedly. Restart Korvel to try again.");
    }
}

WebKitWebContext* makeContext(Shell& shell) {
    // The page's data (IndexedDB) lives in the shell's own folders, so drawings survive restarts.
    gchar* dataDir = g_build_filename(g_get_user_data_dir(), "korvel", nullptr);
    gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "korvel", nullptr);
    shell.journals = std::make_unique<JournalFiles>(std::string(dataDir) + "/journals");
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
    g_free(dataDir);
    g_free(cacheDir);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    registerAppScheme(context, shell.assets, shell.dropped);
    g_signal_connect(context, "download-started", G_CALLBACK(onDownloadStarted), &shell);
    return context;
}

// ---- files dropped from the desktop ----

// The web view shows the page a drop of files but not their content; such a drop is taken here instead and
// handed to the page through its bridge (dropped_files.h). Other drops (text, links) stay the view's.
gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // A list of just the URI types: matching it against what the source offers tells a drop of
    // files from one of plain text.
    GtkTargetList* uris = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(uris, 0);
    const GdkAtom target = gtk_drag_dest_find_target(widget, context, uris);
    gtk_target_list_unref(uris);
    // FALSE lets the view's own drop handling run.
    if (target == GDK_NONE) return FALSE;
    // Marks the next data signal as the answer to the request below. The view may also ask for
    // drag data, and its answers come through the same signal.
    shell.dropPending = true;
    shell.dropX = x;
    shell.dropY = y;
    // Only asks for the data; it arrives in onDragDataReceived. TRUE then promises GTK that this
    // widget will finish the drag, which happens there.
    gtk_drag_get_data(widget, context, target, time);
    return TRUE;
}

// What the desktop says about a file: whether it is a readable regular file, its size, and the name and
// media type the page will see. The type is the one its name gives, as a browser gives it (an empty
// photo.png is still a PNG to be refused as empty), or what its content shows when the name says nothing.
// Links are followed, as opening the file would.
NamedFile describe(GFile* file) {
    NamedFile out;
    gchar* shown = g_file_get_parse_name(file);
    out.shownName = shown ? shown : "";
    g_free(shown);
    gchar* path = g_file_get_path(file);
    if (!path) {
        out.kind = FileKind::NotLocal;
        return out;
    }
    out.path = path;
    g_free(path);
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(
        file,
        G_FILE_ATTRIBUTE_STANDARD_TYPE
        "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
        "," G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
        "," G_FILE_ATTRIBUTE_ACCESS_CAN_READ,
        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    if (!info) {
        const bool missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
        out.kind = missing ? FileKind::Missing : FileKind::Unknown;
        out.error = error ? error->message : "";
        if (error) g_error_free(error);
        return out;
    }
    switch (g_file_info_get_file_type(info)) {
        case G_FILE_TYPE_REGULAR:
            out.kind = FileKind::Regular;
            break;
        case G_FILE_TYPE_DIRECTORY:
            out.kind = FileKind::Folder;
            break;
        default:
            out.kind = FileKind::Other;
            break;
    }
    if (const char* name = g_file_info_get_display_name(info)) out.displayName = name;
    auto mimeOf = [](const char* contentType) {
        gchar* mime = contentType ? g_content_type_get_mime_type(contentType) : nullptr;
        std::string type = mime ? mime : "";
        g_free(mime);
        return type;
    };
    out.mimeType =
        mimeOf(g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE));
    if (out.mimeType.empty() || out.mimeType == "application/octet-stream") {
        out.mimeType = mimeOf(g_file_info_get_content_type(info));
    }
    out.size = static_cast<std::uint64_t>(g_file_info_get_size(info));
    out.readable = !g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ACCESS_CAN_READ) ||
                   g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_READ);
    g_object_unref(info);
    return out;
}

std::string newToken() {
    gchar* token = g_uuid_string_random();
    std::string out = token;
    g_free(token);
    return out;
}

// A dropped file fetched through the scheme reaches the page in pieces of a few kilobytes, each handled on
// the page's thread, and is then held in memory: a picture of hundreds of megabytes stalled the page for
// seconds. So the bridge first asks for a drop's files with a file chooser of its own, which the shell
// answers with exactly those files (and no others: the page names none) as files on disk, read by the
// engine as the page reads them. What is not taken this way within a few seconds is left to be fetched.
void offerHandover(Shell& shell, const std::vector<DroppedFile>& files) {
    shell.handover.clear();
    for (const DroppedFile& f : files) {
        if (pageTakes(f)) shell.handover.push_back(f.token);
    }
    if (shell.handoverTimer) g_source_remove(shell.handoverTimer);
    shell.handoverTimer = g_timeout_add_seconds(
        5,
        [](gpointer data) -> gboolean {
            auto& s = *static_cast<Shell*>(data);
            s.handover.clear();
            s.handoverTimer = 0;
            return G_SOURCE_REMOVE;
        },
        &shell);
}

gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (shell.handover.empty()) return FALSE;  // the user's own choice: the dialog
    const std::vector<DroppedFile> files = shell.dropped.takeAll(shell.handover);
    shell.handover.clear();
    if (shell.handoverTimer) g_source_remove(shell.handoverTimer);
    shell.handoverTimer = 0;
    if (files.empty()) return FALSE;
    std::vector<const gchar*> paths;
    for (const DroppedFile& f : files) paths.push_back(f.path.c_str());
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
    return TRUE;
}

void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                        guint time, gpointer p) {
    auto& shell = *static_cast<Shell*>(p);
    if (!shell.dropPending) return;  // data the view asked for itself
    shell.dropPending = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    // Only files that can be looked at; a drop is no request to be told about the rest. Of those, the
    // ones the page cannot use are named to it, not handed over (dropped_files.h).
    std::vector<NamedFile> named;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u; ++u) {
            GFile* file = g_file_new_for_uri(*u);
            named.push_back(describe(file));
            g_object_unref(file);
        }
        g_strfreev(uris);
    }
    std::vector<DroppedFile> files = sortNamedFiles(named, newToken).files;
    gtk_drag_finish(context, !files.empty(), FALSE, time);
    if (files.empty() || !shell.view) return;
    const std::string script = dropDeliveryScript(shell.dropX, shell.dropY, files);
    offerHandover(shell, files);
    for (DroppedFile& f : files) shell.dropped.add(std::move(f));
    webkit_web_view_evaluate_javascript(shell.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

// ---- files opened with Korvel ----

// Hands the opened files to the page once it has loaded; its bridge waits until the page can take them.
void deliverOpens(Shell& shell) {
    if (!shell.view || !shell.pageLoaded) return;
    for (std::vector<DroppedFile>& files : shell.waitingOpens) {
        const std::string script = openDeliveryScript(files);
        for (DroppedFile& f : files) shell.dropped.add(std::move(f));
        webkit_web_view_evaluate_javascript(shell.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
    shell.waitingOpens.clear();
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (event == WEBKIT_LOAD_STARTED) shell.pageLoaded = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    shell.pageLoaded = true;
    deliverOpens(shell);
}

// ---- the tablet ----

// Where the event happened in the view's coordinates, as the view places its pointer events.
void viewPosition(GtkWidget* view, GdkEvent* event, double& x, double& y) {
    GdkWindow* own = gtk_widget_get_window(view);
    if (gdk_event_get_window(event) == own || !own) {
        gdk_event_get_coords(event, &x, &y);
        return;
    }
    double rootX = 0;
    double rootY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(own, &originX, &originY);
    x = rootX - originX;
    y = rootY - originY;
}

// What GDK says about an event of a pen or of its eraser end; none for any other device. The only place
// that reads the tablet.
std::optional<TabletAxes> readTabletAxes(GtkWidget* view, GdkEvent* event) {
    GdkDevice* device = gdk_event_get_source_device(event);
    if (!device) return std::nullopt;
    const GdkInputSource source = gdk_device_get_source(device);
    if (source != GDK_SOURCE_PEN && source != GDK_SOURCE_ERASER) return std::nullopt;
    TabletAxes axes;
    viewPosition(view, event, axes.x, axes.y);
    double value = 0;
    if (gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &value)) axes.pressure = value;
    if (gdk_event_get_axis(event, GDK_AXIS_XTILT, &value)) axes.xTilt = value;
    if (gdk_event_get_axis(event, GDK_AXIS_YTILT, &value)) axes.yTilt = value;
    axes.eraser = source == GDK_SOURCE_ERASER;
    axes.time = gdk_event_get_time(event);
    return axes;
}

// The smoke test's pen, these machines having no tablet: a press of the mouse's first button while the
// file KORVEL_FAKE_PEN names exists takes the recording in it (and removes it), and that press, the
// moves with the button held and the release each play its next line as if a pen had made them.
std::optional<TabletAxes> fakePenAxes(Shell& shell, GtkWidget* view, GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    guint button = 0;
    gdk_event_get_button(event, &button);
    GdkModifierType state{};
    gdk_event_get_state(event, &state);
    if (type == GDK_BUTTON_PRESS && button == 1) {
        shell.fakePen.clear();
        shell.fakePenNext = 0;
        gchar* text = nullptr;
        gsize length = 0;
        if (g_file_get_contents(shell.fakePenPath.c_str(), &text, &length, nullptr)) {
            g_remove(shell.fakePenPath.c_str());
            try {
                shell.fakePen = parseRecordedAxes(std::string_view(text, length));
            } catch (const std::invalid_argument& e) {
                g_printerr("korvel: KORVEL_FAKE_PEN %s: %s\n", shell.fakePenPath.c_str(), e.what());
            }
            g_free(text);
        }
    } else if (!(type == GDK_MOTION_NOTIFY && (state & GDK_BUTTON1_MASK)) &&
               !(type == GDK_BUTTON_RELEASE && button == 1)) {
        return std::nullopt;
    }
    if (shell.fakePenNext >= shell.fakePen.size()) return std::nullopt;
    const RecordedAxes& line = shell.fakePen[shell.fakePenNext++];
    TabletAxes axes;
    viewPosition(view, event, axes.x, axes.y);
    axes.pressure = line.pressure;
    axes.xTilt = line.xTilt;
    axes.yTilt = line.yTilt;
    axes.time = gdk_event_get_time(event);
    return axes;
}

// Runs before the view's own handler for each press, motion and release, and lets it go on. A sample sent
// from here reaches the page ahead of the view's pointer event for the same input, which the page pairs it
// with by position.
gboolean onPointerDeviceEvent(GtkWidget* widget, GdkEvent* event, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // A double or triple press is a second report of a press already sent; the view makes no pointer
    // event of its own for it.
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS || !shell.view) return FALSE;
    std::optional<TabletAxes> axes = readTabletAxes(widget, event);
    if (!axes && !shell.fakePenPath.empty()) axes = fakePenAxes(shell, widget, event);
    if (axes) {
        const std::string script = tabletSampleScript(tabletSample(*axes));
        webkit_web_view_evaluate_javascript(shell.view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    }
    return FALSE;
}

// Every motion of a pen reaches the page: GDK would otherwise merge the motions of a frame into one.
void onViewRealized(GtkWidget* widget, gpointer) {
    if (GdkWindow* window = gtk_widget_get_window(widget)) gdk_window_set_event_compression(window, FALSE);
}

void listenToTablet(Shell& shell, WebKitWebView* view) {
    if (const char* fake = g_getenv("KORVEL_FAKE_PEN")) shell.fakePenPath = fake;
    gtk_widget_add_events(GTK_WIDGET(view),
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(view, "button-press-event", G_CALLBACK(onPointerDeviceEvent), &shell);
    g_signal_connect(view, "motion-notify-event", G_CALLBACK(onPointerDeviceEvent), &shell);
    g_signal_connect(view, "button-release-event", G_CALLBACK(onPointerDeviceEvent), &shell);
    g_signal_connect_after(view, "realize", G_CALLBACK(onViewRealized), nullptr);
}

void onMicrophoneCaptureState(WebKitWebView* view, GParamSpec*, gpointer) {
    const WebKitMediaCaptureState state = webkit_web_view_get_microphone_capture_state(view);
    g_print("korvel: microphone capture %s\n", state == WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE  ? "active"
                                               : state == WEBKIT_MEDIA_CAPTURE_STATE_MUTED ? "muted"
                                                                                           : "none");
}

WebKitWebView* makeView(Shell& shell) {
    bool debugMicrophone = false;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    shell.content = content;
    installScripts(shell);
    // The page hands each journal write here (MirroredStore); the answer says whether it is on disk.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvelJournal", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvelJournal",
                     G_CALLBACK(onJournalMessage), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvelMicrophone",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvelMicrophone",
                     G_CALLBACK(onMicrophoneMessage), &shell);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(
        settings, accelerationPolicy(webkit_settings_get_hardware_acceleration_policy(settings)));
    // For the smoke test: WebKit's own stand-in microphone, which plays a test tone. The page still asks,
    // and the user still has to agree.
    if (g_getenv("KORVEL_MOCK_CAPTURE")) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    if (g_getenv("KORVEL_DEBUG")) {
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        debugMicrophone = true;
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                     "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    GdkRGBA pageBackground{};
    if (gdk_rgba_parse(&pageBackground, kPageBackground))
        webkit_web_view_set_background_color(view, &pageBackground);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), &shell);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), &shell);
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), &shell);
    if (debugMicrophone) {
        // For the smoke test: whether the page holds a running capture (its tracks not all ended).
        g_signal_connect(view, "notify::microphone-capture-state", G_CALLBACK(onMicrophoneCaptureState),
                         nullptr);
    }
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), &shell);
    g_signal_connect(view, "drag-drop", G_CALLBACK(onDragDrop), &shell);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(onDragDataReceived), &shell);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(onRunFileChooser), &shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), &shell);
    listenToTablet(shell, view);
    return view;
}

// The window icon, drawn from the page's own icon so an uninstalled build has it too.
void setWindowIcon(Shell& shell) {
    const AssetEntry* entry = shell.assets.find("/icon.svg");
    // Without the entry the window keeps the default icon.
    if (!entry) return;
    try {
        const auto svg = decompress(*entry);
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
        // Null when the system has no SVG loader for GdkPixbuf.
        if (!loader) return;
        // The size must be set before data is written, or the image is rendered at its own size.
        gdk_pixbuf_loader_set_size(loader, 128, 128);
        if (gdk_pixbuf_loader_write(loader, svg.data(), svg.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            // The pixbuf belongs to the loader; the window takes its own reference before the
            // loader is released.
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
                gtk_window_set_icon(GTK_WINDOW(shell.window), icon);
            }
        }
        g_object_unref(loader);
    } catch (const AssetError&) {
        // Only the icon is missing; the page reports its own files when they are served.
    }
}

// Closing hides the window first: the page sees itself hidden, as a closing browser tab is, and gets a
// moment to store what it has not stored yet before the view goes away.
constexpr guint kCloseGraceMs = 500;

// First step of closing, used both by the window's close button and by onTerminate. It hides the
// window and starts a timer; the timer does the real destruction.
gboolean onDeleteEvent(GtkWidget* window, GdkEvent*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // A second request within the grace period is swallowed, so just one timer is started.
    if (shell.closing) return TRUE;
    shell.closing = true;
    gtk_widget_hide(window);
    g_timeout_add(
        kCloseGraceMs,
        [](gpointer p) {
            auto& s = *static_cast<Shell*>(p);
            // The window may already be gone when the timer fires; onWindowDestroyed has then set
            // the pointer to null.
            if (s.window) gtk_widget_destroy(s.window);
            return G_SOURCE_REMOVE;
        },
        &shell);
    // TRUE stops GTK's default action, which would destroy the window at once and leave the page
    // no time.
    return TRUE;
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    shell.window = nullptr;
    shell.view = nullptr;
    shell.pageLoaded = false;
}

void openWindow(Shell& shell) {
    shell.context = makeContext(shell);
    shell.view = makeView(shell);

    shell.window = gtk_application_window_new(shell.app);
    GtkWindow* window = GTK_WINDOW(shell.window);
    gtk_window_set_title(window, std::string(kProductName).c_str());
    gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
    GdkGeometry limits{};
    limits.min_width = kMinimumWidth;
    limits.min_height = kMinimumHeight;
    gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    setWindowIcon(shell);
    // The web view draws nothing until its first frame (a second or more on a cold start): meanwhile the
    // window shows the page's background rather than the theme's.
    GtkCssProvider* background = gtk_css_provider_new();
    const std::string css = std::string("window { background-color: ") + kPageBackground + "; }";
    if (gtk_css_provider_load_from_data(background, css.c_str(), -1, nullptr)) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(shell.window),
                                       GTK_STYLE_PROVIDER(background),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    g_object_unref(background);

    g_signal_connect(shell.window, "delete-event", G_CALLBACK(onDeleteEvent), &shell);
    g_signal_connect(shell.window, "destroy", G_CALLBACK(onWindowDestroyed), &shell);
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    webkit_web_view_load_uri(shell.view, kStartUri);
    gtk_widget_show_all(shell.window);
    gtk_widget_grab_focus(GTK_WIDGET(shell.view));
}

// Comes at the first start and again when the program is started a second time, since the
// application id makes that start activate the running one. A second activation brings the
// existing window forward.
void onActivate(GtkApplication*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (shell.window) {
        if (!shell.closing) gtk_window_present(GTK_WINDOW(shell.window));
        return;
    }
    // The window can be gone while the program is still ending; no new one is opened then.
    if (!shell.closing) openWindow(shell);
}

// `korvel FILE…`, or files opened from the file manager, here or handed over by a second start: the window
// opens (or comes forward) and the page is handed the files as a drop on its view. Files that cannot be
// opened are named in a message; the others are opened all the same.
void onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    std::vector<NamedFile> named;
    for (gint i = 0; i < count; ++i) named.push_back(describe(files[i]));
    SortedFiles sorted = sortNamedFiles(named, newToken);
    if (shell.closing) {
        // The window is going and the program with it: nothing could take the files.
        for (const DroppedFile& f : sorted.files) sorted.refusals.push_back(f.path + ": Korvel was closing");
        if (auto message = refusalMessage(sorted.refusals)) tellUser(shell, *message);
        return;
    }
    if (shell.window) {
        gtk_window_present(GTK_WINDOW(shell.window));
    } else {
        openWindow(shell);
    }
    if (auto message = refusalMessage(sorted.refusals)) tellUser(shell, *message);
    if (!sorted.files.empty()) shell.waitingOpens.push_back(std::move(sorted.files));
    deliverOpens(shell);
}

// A termination request closes the window as the user would, so the page sees it go.
gboolean onTerminate(gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    if (shell.window) {
        // Called directly with no event, which onDeleteEvent does not look at. A repeated signal
        // during the grace period ends at its closing test.
        onDeleteEvent(shell.window, nullptr, &shell);
    } else {
        // With no window there is no page that needs the grace period.
        g_application_quit(G_APPLICATION(shell.app));
    }
    // Keeps the handler installed, so a further signal does not fall back to killing the process
    // while the page is storing its data.
    return G_SOURCE_CONTINUE;
}

}  // namespace

int runShell(int argc, char** argv) {
    Shell shell;
    if (!shell.assets.find(kPagePath)) {
        g_printerr("korvel: this build holds no page; rebuild it after building the page\n");
        return 1;
    }
    g_set_prgname("korvel");
    g_set_application_name(std::string(kProductName).c_str());
    shell.app = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
    g_signal_connect(shell.app, "activate", G_CALLBACK(onActivate), &shell);
    g_signal_connect(shell.app, "open", G_CALLBACK(onOpen), &shell);
    g_unix_signal_add(SIGTERM, onTerminate, &shell);
    g_unix_signal_add(SIGINT, onTerminate, &shell);
    const int status = g_application_run(G_APPLICATION(shell.app), argc, argv);
    g_object_unref(shell.app);
    if (shell.context) g_object_unref(shell.context);
    return status;
}

}  // namespace korvel::shell
