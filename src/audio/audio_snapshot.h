#pragma once
// What the microphone analysis tells the sound tools at one moment: the loudness, and the pitch when one
// is heard.

#include <optional>

namespace korvel {

struct AudioSnapshot {
    double volume = 0;
    std::optional<double> pitch;
};

}  // namespace korvel
