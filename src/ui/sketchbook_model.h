#pragma once
// What the sketchbook view asks of the sketchbook: the list of sketches with their names and times, their
// thumbnails, and the commands on them. Answers may arrive later, on the UI thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/sketchbook.h"

namespace korvel {

// A sketch as the view lists it: its description in the sketchbook.
using SketchSummary = SketchInfo;

class SketchbookModel {
  public:
    virtual ~SketchbookModel() = default;

    // Every sketch, the deleted ones among them, in no particular order; none when the list could not be
    // read.
    virtual void list(std::function<void(std::optional<std::vector<SketchSummary>>)> done) = 0;
    // The sketch's thumbnail as an image URL, or none when it has none (yet).
    virtual void thumbnail(const std::string& id, std::function<void(std::optional<std::string>)> done) = 0;
    // The sketch this window shows.
    virtual std::string openId() const = 0;

    // Opens the sketch in this window (the one shown is kept).
    virtual void open(const std::string& id) = 0;
    // Starts a new empty sketch in this window.
    virtual void create() = 0;
    // Each command's `done` learns whether it completed.
    virtual void rename(const std::string& id, const std::string& name, std::function<void(bool)> done) = 0;
    virtual void duplicate(const std::string& id, std::function<void(bool)> done) = 0;
    // Moves the sketch to "Recently deleted" (restorable for SKETCH_KEPT_DELETED_DAYS).
    virtual void remove(const std::string& id, std::function<void(bool)> done) = 0;
    virtual void restore(const std::string& id, std::function<void(bool)> done) = 0;
    // Deletes a sketch of "Recently deleted" for good.
    virtual void purge(const std::string& id, std::function<void(bool)> done) = 0;

    // The sketchbook changed (a sketch was saved, renamed, opened, added or removed, here or in another
    // window when that is known).
    std::function<void()> onChange;
};

inline constexpr int SKETCH_KEPT_DELETED_DAYS = 30;

}  // namespace korvel
