#pragma once
// The functions of the page's JavaScript binding (binding.js), as C++ sees them.

#include <cstdint>

extern "C" {
int korvel_canvas_create(int handle);
int korvel_canvas_attach(int handle, const char* containerId, const char* className);
void korvel_canvas_release(int handle);
int korvel_has_container(const char* id);
double korvel_view_width();
double korvel_view_height();
void korvel_report_failure(const char* message);
void korvel_console_error(const char* message);
int korvel_random_uuid(char* out);
double korvel_math_random();
void korvel_image_decode(const char* url, int token);
void korvel_image_release(int handle);
void korvel_pointer_listen(int canvasHandle, double* scratch, int capacity);
void korvel_page_hide_listen();
void korvel_register_offline_worker();
}

extern "C" {
int korvel_db_open(const char* name, int version, const char* storesByLine, int token);
void korvel_db_put(int handle, const char* store, const char* key, const char* data, int length, int inline_);
void korvel_db_get(int handle, const char* store, const char* key, int token);
void korvel_db_copy(int handle, const char* store, const char* from, const char* to);
void korvel_db_close(int handle);
int korvel_download(const char* name, const char* mimeType, const char* data, int length);
int korvel_download_blob(int blobHandle, const char* name);
void korvel_revoke_url(int handle);
void korvel_release_blob(int handle);
void korvel_encode_png(int surfaceHandle, int token);
}
