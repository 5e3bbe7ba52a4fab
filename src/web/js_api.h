#pragma once
// The functions of the page's JavaScript binding (binding.js), as C++ sees them.

#include <cstdint>

extern "C" {
int korvel_canvas_create(int handle);
int korvel_canvas_attach(int handle, const char* containerId, const char* className);
void korvel_canvas_settle(int handle);
double korvel_view_width();
double korvel_view_height();
int korvel_typing_in_field();
// 1 where the platform writes shortcuts with Command (macOS, iOS), else 0.
int korvel_command_keys();
void korvel_report_failure(const char* message);
void korvel_console_error(const char* message);
int korvel_random_bytes(unsigned char* out, int length);
double korvel_math_random();
// Decodes the image at the URL (`length` bytes, not NUL-terminated) at width × height (0 × 0: its own size),
// in the worker of korvel_image_decode_file; answers korvel_image_loaded or korvel_image_failed.
void korvel_image_decode(const char* url, double length, int width, int height, int token);
void korvel_image_release(int handle);
// Decodes the chosen or dropped file with this handle at width × height, in a worker; answers
// korvel_image_file_loaded(token, image handle, width, height, url, url length) with a URL the caller frees
// (the picture encoded again when `encodeAgain`, else the file's content), or
// korvel_image_file_failed(token).
void korvel_image_decode_file(int fileHandle, int width, int height, int encodeAgain, int token);
void korvel_pointer_listen(int canvasHandle, double* scratch, int capacity);
void korvel_page_hide_listen();
void korvel_register_offline_worker();
}

extern "C" {
int korvel_db_open(const char* name, int version, const char* storesByLine, int token);
// `how`: KORVEL_PUT_AT_ONCE (the bytes go into the request, committed at once), KORVEL_PUT_ON_DISK (and
// the transaction asked to be on disk before it completes), KORVEL_PUT_IN_RECORD (the bytes go into the
// request as for a put at once, but the transaction commits as any other), any of them, or none. Without
// the first or the last the value is a Blob.
inline constexpr int KORVEL_PUT_AT_ONCE = 1;
inline constexpr int KORVEL_PUT_ON_DISK = 2;
inline constexpr int KORVEL_PUT_IN_RECORD = 4;
void korvel_db_put(int handle, const char* store, const char* key, const char* data, int length, int how,
                   int token);
int korvel_db_stage(const char* data, int length);
void korvel_db_release(int part);
void korvel_db_put_pieces(int handle, const char* store, const char* key, const unsigned* pieces, int count,
                          int how, int token);
void korvel_db_get(int handle, const char* store, const char* key, int token);
int korvel_db_take(int token, int copy, char* dest, double offset, int length);
void korvel_db_drop(int token);
void korvel_db_copy(int handle, const char* store, const char* from, const char* to, int token);
void korvel_db_keys(int handle, const char* store, const char* prefix, int token);
// Whether the desktop shell offers its durable journal store; the journals it held when the page loaded
// (malloc'ed "key\0base64\0" pairs, `length` bytes; null when none); and a write to it (length -1 removes).
int korvel_shell_journals_offered();
char* korvel_shell_journals(int* length);
void korvel_shell_keep(const char* key, const char* bytes, int length);
// Answers korvel_db_values_got(token, ok, bytes, length): for each value under a key with the prefix, in key
// order, the key's and the value's lengths (4 bytes each, little-endian), then the key and the value.
void korvel_db_values(int handle, const char* store, const char* prefix, int token);
// `onDisk`: committed at once, and on disk before it completes.
void korvel_db_delete(int handle, const char* store, const char* key, int onDisk, int token);
void korvel_db_close(int handle);
int korvel_local_put(const char* key, const char* data, int length);
char* korvel_local_get(const char* key, int* length);
void korvel_local_remove(const char* key);
char* korvel_xml_parse(const char* text, int length, int* outLength);
// A download given in pieces: started (its handle), added to, then saved (the handle of its object address)
// or dropped.
int korvel_download_start();
void korvel_download_add(int handle, const char* data, int length);
int korvel_download_finish(int handle, const char* name, const char* mimeType);
void korvel_download_drop(int handle);
int korvel_download_blob(int blobHandle, const char* name);
void korvel_revoke_url(int handle);
void korvel_release_blob(int handle);
void korvel_encode_png(int surfaceHandle, int token);
}

// The editor lock (web_editor_lock.cpp). Requests are numbered by the caller; the binding answers
// korvel_lock_answer(ticket, 0 refused | 1 granted | 2 lost) and reports a hand-over request of another
// page with korvel_lock_asked().
extern "C" {
int korvel_lock_supported();
// The lock that later requests and hand-over asks concern (one per drawing).
void korvel_lock_select(const char* name);
void korvel_lock_request(int ticket, int mode);  // 0 if available, 1 wait in line, 2 steal
void korvel_lock_withdraw(int ticket);
void korvel_lock_release(int ticket);
void korvel_channel_open();
void korvel_channel_ask();
}

// The document of the chrome (web_dom.cpp). Element handles index the binding's element table; the
// targets -1 and -2 of korvel_dom_listen are the window and the document.
extern "C" {
int korvel_dom_create(const char* tag, int svg);
int korvel_dom_by_id(const char* id);
int korvel_dom_body();
void korvel_dom_release(int handle);
void korvel_dom_append(int parent, int child);
void korvel_dom_clear(int handle);
void korvel_dom_class(int handle, const char* name, int on);
void korvel_dom_text(int handle, const char* text);
void korvel_dom_attr(int handle, const char* name, const char* value);
void korvel_dom_remove_attr(int handle, const char* name);
void korvel_dom_style(int handle, const char* property, const char* value);
void korvel_dom_markup(int handle, const char* markup);
void korvel_dom_set_value(int handle, const char* value);
int korvel_dom_value(int handle, char* out, int capacity);
void korvel_dom_set_checked(int handle, int on);
int korvel_dom_checked(int handle);
void korvel_dom_set_disabled(int handle, int on);
void korvel_dom_show_picker(int handle);
void korvel_dom_listen(int target, const char* type, int listener, int flags);
void korvel_dom_unlisten(int listener);
void korvel_dom_event_prevent(int depth);
void korvel_dom_event_stop(int depth);
int korvel_dom_event_within(int depth, int handle);
void korvel_dom_event_key(int depth, char* out, int capacity);
int korvel_dom_text_focus_within(int handle);
void korvel_dom_focus(int handle);
int korvel_dom_focused();
void korvel_dom_open_external(const char* url);
void korvel_dom_toggle_fullscreen();
void korvel_dom_click(int handle);
int korvel_canvas_element(int surfaceHandle);
void korvel_console_warn(const char* message);
}

// The microphone (web_audio_input.cpp): korvel_audio_start answers korvel_audio_started(token, outcome)
// with outcome 1 running, 2 no microphone, 3 refused, 0 any other failure; the analyser's block holds
// `blockSize` samples. korvel_audio_stop ends the capture.
extern "C" {
void korvel_audio_start(int token, int blockSize);
void korvel_audio_stop();
int korvel_audio_samples(float* out, int length);
double korvel_audio_rate();
}

// Files the user chose or dropped (web_user_files.cpp).
extern "C" {
char* korvel_files_list(int source, int ref, int* length);
void korvel_file_read(int handle, int mode, int token);
// Reads the bytes [begin, end) of the file; answers korvel_file_read_done as korvel_file_read does.
void korvel_file_read_slice(int handle, double begin, double end, int token);
// The file unpacked from gzip through the browser's DecompressionStream, as UTF-8 text of at most
// `maxBytes`; answered through korvel_file_read_done as korvel_file_read is.
void korvel_file_read_gunzipped(int handle, double maxBytes, int token);
// The canvas's picture as a JPEG data URL (malloc'ed, `length` bytes, no terminator counted); null when none.
char* korvel_picture_url(int surfaceHandle, double quality, int* length);
void korvel_file_release(int handle);
}
