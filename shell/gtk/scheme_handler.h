#pragma once
// Answers the requests of the korvel scheme from the asset table.

#include <webkit2/webkit2.h>

#include "asset_table.h"
#include "dropped_files.h"

namespace korvel::shell {

// Registers the scheme on the context, as a secure one (so the page gets IndexedDB and the microphone) and
// as CORS-enabled (so its module script and fetches, all requested in cross-origin mode, load).
// Besides the assets it serves the files dropped from the desktop, each once. Both must outlive the context.
void registerAppScheme(WebKitWebContext* context, const AssetTable& table, DroppedFiles& dropped);

}  // namespace korvel::shell
