// Loads a page in a WebKitGTK window of the desktop program's size and settings, runs a script in it and
// prints what the script answers: so that the page's own code can be measured in the engine the desktop
// program uses. The script is the body of an async function; its value, as text, goes to standard output.
//
//   korvel_page_runner URL SCRIPT
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "gtk/acceleration_policy.h"

namespace {

std::string script;
int status = 1;

void onAnswer(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        g_printerr("korvel_page_runner: the script failed: %s\n", error ? error->message : "unknown error");
        if (error) g_error_free(error);
    } else {
        gchar* text = jsc_value_to_string(value);
        std::printf("%s\n", text);
        g_free(text);
        g_object_unref(value);
        status = 0;
    }
    gtk_main_quit();
}

void onLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                   nullptr, onAnswer, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 3) {
        g_printerr("usage: korvel_page_runner URL SCRIPT\n");
        return 2;
    }
    script = argv[2];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                                g_getenv("KORVEL_DEBUG") != nullptr);
    webkit_settings_set_hardware_acceleration_policy(
        settings,
        korvel::shell::accelerationPolicy(webkit_settings_get_hardware_acceleration_policy(settings)));
    GtkWidget* view = webkit_web_view_new_with_settings(settings);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_main();
    return status;
}
