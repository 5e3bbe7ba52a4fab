/*
 * Each request for the scheme runs through onRequest, which refuses other hosts, then tries the
 * path as a dropped file, and last asks the asset table. Both kinds of content end as a GIO stream
 * wrapped in a response with status 200, and refusals go through fail. Each path finishes the
 * request once. registerAppScheme ties the handler to a context, with a Served as the state that
 * its requests share.
 */
#include "gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app_config.h"
#include "asset_response.h"
#include "navigation_rule.h"

namespace korvel::shell {

namespace {

// Every refusal carries the same not-found code, so only the message tells the causes apart. The
// finishing call does not take the error over, hence the free.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Holds references only: deleting it leaves the table and the dropped files untouched.
struct Served {
    const AssetTable& table;
    DroppedFiles& dropped;
};

// A file the user dropped on the window or opened, streamed from the disk. It was a regular file when it was
// registered; what has taken its place since (a pipe or device that would never end) is not served.
void serveDropped(WebKitURISchemeRequest* request, const DroppedFile& file) {
    GFile* source = g_file_new_for_path(file.path.c_str());
    GError* error = nullptr;
    GFileInfo* info =
        g_file_query_info(source, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                          G_FILE_QUERY_INFO_NONE, nullptr, &error);
    // This comes before the open because opening a pipe for reading can block until something
    // writes to it.
    if (info && g_file_info_get_file_type(info) != G_FILE_TYPE_REGULAR) {
        g_object_unref(info);
        g_object_unref(source);
        fail(request, "the file is no longer a regular file");
        return;
    }
    // A failed query skips the open and keeps its error, so error is set by at most one of the two
    // calls and the branch below reports either.
    GFileInputStream* stream = info ? g_file_read(source, nullptr, &error) : nullptr;
    g_object_unref(source);
    if (!stream) {
        if (info) g_object_unref(info);
        fail(request, error ? error->message : "the dropped file cannot be read");
        if (error) g_error_free(error);
        return;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(
        G_INPUT_STREAM(stream), static_cast<gint64>(g_file_info_get_size(info)));
    g_object_unref(info);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(
        response, file.mimeType.empty() ? "application/octet-stream" : file.mimeType.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response keeps its own reference to the stream, so reading can go on after these are
    // dropped.
    g_object_unref(response);
    g_object_unref(stream);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto& served = *static_cast<Served*>(data);
    const AssetTable& table = served.table;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only the application's host is served; any other korvel:// origin is a different site.
    if (!isAppUri(uri ? uri : "")) {
        fail(request, "not part of the application");
        return;
    }
    const char* requestPath = webkit_uri_scheme_request_get_path(request);
    // A file is handed out once, so a repeated request for its path goes on to the assets. A null
    // path is looked up as empty here, but as "/" there.
    if (std::optional<DroppedFile> file = served.dropped.take(requestPath ? requestPath : "")) {
        serveDropped(request, *file);
        return;
    }
    AssetResponse answer;
    // An exception must not unwind into the C code that called this handler, so it becomes a
    // failed request.
    try {
        const char* path = requestPath;
        answer = respond(table, path ? path : "/");
    } catch (const std::exception& e) {
        g_printerr("korvel: %s\n", e.what());
        fail(request, e.what());
        return;
    }
    // The bytes wrap this vector without copying it. It lives on the heap because the engine may
    // still read after this function returns, and the last release of the bytes deletes it.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string contentType(answer.contentType);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Appending keeps both values if a header name occurs twice.
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void registerAppScheme(WebKitWebContext* context, const AssetTable& table, DroppedFiles& dropped) {
    const std::string scheme(kScheme);
    // The context holds the Served for as long as the handler is registered, then frees it through
    // the deleter.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest, new Served{table, dropped},
                                           [](gpointer p) { delete static_cast<Served*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvel::shell
