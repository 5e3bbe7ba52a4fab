#pragma once
// The kind of pointer behind an input event, as every part of the program names it: the pointer input, the
// samples the modules read, and the events of the chrome's document.
//
// The enumerators' values are the one number the browser binding writes for a pointer's type, wherever it
// forwards an event ("mouse" 0, "pen" 1, "touch" 2; a type it does not know, or none, 0).

#include <cstdint>

namespace korvel {

enum class PointerType : uint8_t { Mouse = 0, Pen = 1, Touch = 2 };

// The pointer type of the binding's number; an unknown number is a mouse.
constexpr PointerType pointerTypeFromCode(int code) {
    return code == 1 ? PointerType::Pen : code == 2 ? PointerType::Touch : PointerType::Mouse;
}

}  // namespace korvel
