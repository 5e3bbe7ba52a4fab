#pragma once
// An engine wired to native fakes, and probe modules that record which hooks ran.

#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "support/fakes.h"
#include "support/recording_context.h"

namespace korvel::testing {

struct Host {
    ManualScheduler scheduler;
    CountingRandomness random;
    ScriptedImageDecoder images;
    MemoryStore store;
    ScriptedAudioInput audio;
    RecordingRenderer renderer;

    EngineHost engineHost() { return {renderer, scheduler, random, images, store, audio}; }
};

// A create module that logs its hooks and yields one stroke shape per kept point list (none while empty),
// drawing one random number per live-shape call so seeds show in the output.
struct ProbeCreate {
    std::vector<std::string> log;
    std::vector<Point> points;
    std::vector<RGBA> inks;     // ink seen at every getLiveShapes
    std::vector<double> draws;  // first random number seen at every getLiveShapes
    bool yieldShapes = true;
    std::unique_ptr<CreateModule> module;

    explicit ProbeCreate(std::string id = "probe", bool withHover = false);
};

// An affect that logs its hooks and passes shapes through (or offsets them by `dx` on commit via onCommit).
struct ProbeAffect {
    std::vector<std::string> log;
    std::unique_ptr<AffectModule> module;

    explicit ProbeAffect(std::string id, bool withOnCommit = false, bool audio = false);
};

}  // namespace korvel::testing
