#pragma once
// Files the user chose in a file chooser or dropped on the page, as the binding lists them. Each one keeps
// the browser's File object alive in the binding's table until it goes.

#include "platform/user_file.h"

namespace korvel::web {

enum class FileSource { Chooser = 0, Drop = 1 };

// The files of the chooser with this element handle, or of the drop dispatched at this event depth.
UserFiles listUserFiles(FileSource source, int ref);

}  // namespace korvel::web
