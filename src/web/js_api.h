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
}
