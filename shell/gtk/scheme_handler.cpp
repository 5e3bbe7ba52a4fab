#include "gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <exception>
#include <string>
#include <vector>

#include "app_config.h"
#include "asset_response.h"
#include "navigation_rule.h"

namespace korvel::shell {

namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void onRequest(WebKitURISchemeRequest* request, gpointer data) {
    const auto& table = *static_cast<const AssetTable*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // Only the application's host is served; any other korvel:// origin is a different site.
    if (!isAppUri(uri ? uri : "")) {
        fail(request, "not part of the application");
        return;
    }
    AssetResponse answer;
    try {
        const char* path = webkit_uri_scheme_request_get_path(request);
        answer = respond(table, path ? path : "/");
    } catch (const std::exception& e) {
        g_printerr("korvel: %s\n", e.what());
        fail(request, e.what());
        return;
    }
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

void registerAppScheme(WebKitWebContext* context, const AssetTable& table) {
    const std::string scheme(kScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), onRequest,
                                           const_cast<AssetTable*>(&table), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvel::shell
