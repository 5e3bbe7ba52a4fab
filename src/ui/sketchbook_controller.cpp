/*
 * Ties the open sketch to the engine, the store, the editor lock and the sketchbook, and moves the
 * page from one sketch to another. A turn goes through turnTo, turnNow, the lock and the drawing's
 * read to turned, which starts the next queued turn; start follows a similar path of its own.
 * Meanwhile turning_ keeps engineChanged and stored from writing. open_ is the page's copy of the
 * description, and kept_, described_ and earlier_ decide when it is put in the book. Answers come
 * through callbacks, many of which hold a weak pointer to alive_ and stop once the controller is
 * gone.
 */
#include "ui/sketchbook_controller.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ui/trace_image.h"

namespace korvel {

namespace {

// The drawing of a record read from a file, as the store writes it.
Scene sceneOf(const DrawingRecord& record) {
    Scene s = makeScene(record.width.value_or(0), record.height.value_or(0));
    if (record.background) s.background = *record.background;
    if (record.palette && !record.palette->empty()) s.palette = *record.palette;
    // The range is checked before the cast because converting a double that does not fit an int is
    // undefined. 2.7 becomes 2; NaN or 1e12 leaves the scene's own ink.
    if (record.activeInk && std::isfinite(*record.activeInk) && std::abs(*record.activeInk) < 1e9) {
        s.activeInk = static_cast<int>(*record.activeInk);
    }
    s.shapes = record.shapes;
    return s;
}

// Each text follows the file's name directly, so it starts with a space or a colon: "a: 3 shapes
// could not be read". A cut record is reported as cut even when shapes were skipped too.
std::string lostText(const DecodedDrawing& decoded) {
    if (decoded.cut) return " could not be read to its end: the shapes after the damage are lost";
    if (decoded.skippedShapes == 1) return ": 1 shape could not be read";
    if (decoded.skippedShapes > 1)
        return ": " + std::to_string(decoded.skippedShapes) + " shapes could not be read";
    return " was damaged; every shape could be read";
}

}  // namespace

SketchbookController::SketchbookController(const SketchbookHost& host)
    : engine_(host.engine),
      book_(host.book),
      store_(host.store),
      editor_(host.editor),
      renderer_(host.renderer),
      files_(host.files),
      scheduler_(host.scheduler) {
    store_.onStored = [this] { stored(); };
}

SketchbookController::~SketchbookController() {
    *alive_ = false;
    // The store is only referenced and may outlive the controller, so its callback, which captures
    // this, is taken back. The thumbnail timer's callback does not look at alive_ either and has
    // to be cancelled here.
    store_.onStored = nullptr;
    if (thumbnailTimer_) scheduler_.clearTimeout(thumbnailTimer_);
}

void SketchbookController::say(std::string_view text) {
    if (onMessage) onMessage(text);
}

void SketchbookController::changedBook() {
    if (onChange) onChange();
}

void SketchbookController::start(std::function<void()> restored) {
    // The sketch is chosen at once, so that strokes drawn while it is read are kept as for any read: the
    // one shown last here, or, at a first start, the first sketch (where the drawing kept before the
    // sketchbook goes).
    const std::string id = book_.lastOpened().value_or(std::string(FIRST_SKETCH_ID));
    open_ = book_.newSketch();
    open_.id = id;
    kept_ = false;
    described_ = false;
    turning_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The description and the drawing are read independently and may arrive in either order.
    // keepIfDrawn is therefore called after each, and the later call finds both conditions met.
    book_.info(id, [this, alive, id](std::optional<SketchInfo> info) {
        if (alive.expired() || open_.id != id) return;
        described_ = true;
        if (info) {
            info->deleted.reset();
            // The later time wins, so reading the description cannot move the sketch back in time.
            info->modified = std::max(info->modified, open_.modified);
            open_ = std::move(*info);
            kept_ = true;
        }
        keepIfDrawn();
        changedBook();
    });
    store_.open(sketchKeys(id), [this, alive, id](std::function<void(std::optional<DrawingKeys>)> answer) {
        book_.moveEarlierDrawing([this, alive, id, answer](bool moved) {
            if (alive.expired()) return;
            if (!moved && id == FIRST_SKETCH_ID) {
                // The earlier drawing stays where it was for this run; the next start moves it.
                earlier_ = true;
                answer(DrawingKeys{});
                return;
            }
            answer(std::nullopt);
        });
    });
    book_.setLastOpened(id);
    editor_.turnTo(sketchLockName(id), [this, alive, restored] {
        if (alive.expired()) return;
        engine_.restore([this, alive, restored] {
            if (alive.expired()) return;
            showTrace(open_.id);
            keepIfDrawn();
            changedBook();
            if (restored) restored();
            // Comes after restored, so a turn queued during the start begins only when the caller
            // has been told that the first sketch is shown.
            turned();
        });
    });
}

void SketchbookController::keepIfDrawn() {
    // A sketch is listed once it holds a mark: its description is written with the first one (and for a
    // drawing whose description was lost, when it is opened).
    if (kept_ || !described_ || earlier_ || engine_.scene().shapes.empty()) return;
    // Only the window with the editor role writes the description. kept_ stays false otherwise, so
    // a later change notification tries again once the role is gained.
    if (editor_.role() != SingleEditor::Role::Editor) return;
    kept_ = true;
    book_.put(open_);
}

void SketchbookController::leaving() {
    // Not before the stored description is known, which it could replace (the next start lists the sketch
    // it opens in any case).
    if (kept_ || !described_ || earlier_ || engine_.scene().shapes.empty()) return;
    kept_ = true;
    book_.put(open_);
}

void SketchbookController::turned() {
    turning_ = false;
    if (queued_.empty()) return;
    // The entry is taken out before it runs. It calls turnTo, which sets turning_ again, so the
    // rest of the queue waits for that turn's own call of turned.
    auto next = std::move(queued_.front());
    queued_.erase(queued_.begin());
    next();
}

void SketchbookController::showTrace(const std::string& id) {
    std::weak_ptr<bool> alive = alive_;
    book_.traceImage(id, [this, alive, id](std::optional<std::string> url) {
        // The user may have turned to another sketch while the image was read; a late answer must
        // not put the old picture under the new drawing.
        if (alive.expired() || open_.id != id) return;
        // Set before the engine gets the image, so that the engineChanged that follows sees no
        // difference and does not write the same image back.
        trace_ = url;
        if (!url) return;
        const TraceDecodeSize size = keptTraceDecodeSize(*url);
        engine_.setTraceImage(std::move(url), size.width, size.height);
    });
}

void SketchbookController::engineChanged() {
    if (turning_ || earlier_) return;
    keepIfDrawn();
    const std::optional<std::string>& now = engine_.getTraceImage();
    // trace_ mirrors what the store holds, so an ordinary change such as a new stroke ends here
    // without a write.
    if (now == trace_) return;
    if (!now && engine_.traceUndecodable()) {
        // The image kept with this sketch did not decode here (another browser or a later build may read
        // it): the stored copy stays, and the user hears why the picture is not shown.
        trace_ = now;
        say("Could not show the trace image kept with this sketch");
        return;
    }
    trace_ = now;
    if (editor_.role() == SingleEditor::Role::Editor) book_.putTraceImage(open_.id, now);
}

void SketchbookController::stored() {
    if (earlier_ || turning_ || !described_) return;
    // A save of a sketch that is still empty and unlisted does not list it. A listed one that has
    // been emptied goes on, and its time is updated.
    if (!kept_ && engine_.scene().shapes.empty()) return;
    // Keeps the time from running backwards when the clock does: with 5000 stored and a clock at
    // 4000, it stays 5000.
    open_.modified = std::max(scheduler_.now(), open_.modified);
    kept_ = true;
    book_.put(open_);
    scheduleThumbnail();
    changedBook();
}

void SketchbookController::scheduleThumbnail() {
    // Each save restarts the wait, so a run of saves gives one thumbnail: saves at 0 and 1000 ms
    // lead to one attempt at 2500 ms.
    if (thumbnailTimer_) scheduler_.clearTimeout(thumbnailTimer_);
    thumbnailTimer_ = scheduler_.setTimeout(THUMBNAIL_DELAY_MS, [this] {
        // Zero means that no timer is pending. It is reset first, so that scheduleThumbnail does
        // not cancel a timer that has already fired.
        thumbnailTimer_ = 0;
        if (engine_.isDrawing()) {
            scheduleThumbnail();  // not on the pen's path
            return;
        }
        makeThumbnail();
    });
}

std::string SketchbookController::pictureOfView() {
    // Tries all four qualities at 320 by 200 and then again at 160 by 100, at most eight
    // encodings. The limit of 30720 bytes is compared with the length of the whole URL text, not
    // of the image alone. A failed render or encoding ends the search at once.
    for (const double scale : {1.0, 0.5}) {
        std::unique_ptr<Surface> picture =
            renderer_.renderThumbnail(THUMBNAIL_WIDTH * scale, THUMBNAIL_HEIGHT * scale);
        if (!picture) return {};
        for (const double quality : THUMBNAIL_QUALITIES) {
            std::string url = files_.pictureUrl(*picture, quality);
            if (url.empty()) return {};
            if (url.size() <= THUMBNAIL_MAX_BYTES) return url;
        }
    }
    return {};
}

void SketchbookController::makeThumbnail() {
    const std::string url = pictureOfView();
    if (url.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    book_.putThumbnail(open_.id, url, [this, alive](bool ok) {
        if (!alive.expired() && ok) changedBook();
    });
}

void SketchbookController::turnTo(SketchInfo info, bool kept, std::function<void()> then) {
    if (turning_) {
        // The whole request is queued with its arguments and goes through turnTo again later, so
        // that two turns never overlap.
        queued_.push_back([this, info, kept, then] { turnTo(info, kept, then); });
        return;
    }
    turning_ = true;
    // A stroke under way is committed, and what is not written yet is written, before the store turns.
    engine_.setEditable(false);
    engine_.flushSave(false);
    // A thumbnail still due is made now, while the view and open_ both belong to the sketch being
    // left; after the turn the timer would picture the next one.
    if (thumbnailTimer_) {
        scheduler_.clearTimeout(thumbnailTimer_);
        thumbnailTimer_ = 0;
        if (kept_ && !engine_.scene().shapes.empty()) makeThumbnail();  // the view still shows it
    }
    // Shared by the timer and the save callback below: whichever comes first makes the turn, and
    // the other finds the flag set. The timer is not cancelled, so it may still fire after the
    // turn and then does nothing.
    auto once = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    auto go = [this, alive, once, info, kept, then] {
        if (alive.expired() || *once) return;
        *once = true;
        turnNow(info, kept, then);
    };
    scheduler_.setTimeout(LEAVE_WAIT_MS, go);
    engine_.whenSaved(go);
}

void SketchbookController::turnNow(SketchInfo info, bool kept, std::function<void()> then) {
    // An empty sketch that is left is not kept (only its editor may say so).
    const bool editing = editor_.role() == SingleEditor::Role::Editor;
    // Has to run before open_ is replaced, while the engine still holds the drawing being left.
    // The ids are compared because a queued request can name the sketch that is already open,
    // which must not be purged on the way to itself.
    if (engine_.scene().shapes.empty() && editing && !earlier_ && open_.id != info.id) book_.purge(open_.id);
    earlier_ = false;
    open_ = std::move(info);
    kept_ = kept;
    described_ = true;
    // The mirror and the engine's image are cleared together, so that the old picture neither
    // shows with the new sketch nor counts as a change to it. showTrace fills both again.
    trace_.reset();
    engine_.setTraceImage(std::nullopt);
    // The store is pointed at the new sketch's keys before the lock is asked for and the drawing
    // is read, since openDrawing comes last in this chain.
    store_.open(sketchKeys(open_.id));
    book_.setLastOpened(open_.id);
    if (onTurned) onTurned();
    std::weak_ptr<bool> alive = alive_;
    editor_.turnTo(sketchLockName(open_.id), [this, alive, then] {
        if (alive.expired()) return;
        engine_.openDrawing([this, alive, then] {
            if (alive.expired()) return;
            showTrace(open_.id);
            changedBook();
            if (then) then();
            turned();
        });
    });
}

void SketchbookController::list(std::function<void(std::optional<std::vector<SketchSummary>>)> done) {
    std::weak_ptr<bool> alive = alive_;
    book_.list([this, alive, done = std::move(done)](std::optional<std::vector<SketchInfo>> all) {
        if (alive.expired()) return;
        if (!all) {
            done(std::nullopt);
            return;
        }
        std::vector<SketchSummary> out;
        bool openListed = false;
        for (const SketchInfo& s : *all) {
            if (s.id == open_.id) {
                openListed = true;
                out.push_back(open_);  // the page's own is the newest word on it
            } else {
                out.push_back(s);
            }
        }
        // A sketch with no mark yet is not in the book, but the view should still show it. The id
        // is empty only before start has chosen one.
        if (!openListed && !open_.id.empty()) out.push_back(open_);
        done(std::move(out));
    });
}

void SketchbookController::thumbnail(const std::string& id,
                                     std::function<void(std::optional<std::string>)> done) {
    book_.thumbnail(id, std::move(done));
}

void SketchbookController::open(const std::string& id) {
    if (id == open_.id) return;
    std::weak_ptr<bool> alive = alive_;
    book_.info(id, [this, alive](std::optional<SketchInfo> info) {
        if (alive.expired()) return;
        if (!info) {
            say("That sketch could not be opened");
            return;
        }
        // A deleted sketch opens as a live one: the mark is dropped from the description this page
        // holds, which the next put writes.
        info->deleted.reset();
        turnTo(*info, true);
    });
}

void SketchbookController::create() {
    // Passed as not kept: the description is put in the book only with the first mark or a rename.
    turnTo(book_.newSketch(), false);
}

void SketchbookController::rename(const std::string& id, const std::string& name,
                                  std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = alive_;
    auto renamed = [this, alive, done](bool ok) {
        if (alive.expired()) return;
        if (ok) changedBook();
        if (done) done(ok);
    };
    // The name goes into open_ itself, because later saves put open_ and would otherwise bring the
    // old name back. Naming a sketch also lists it, even when it is empty.
    if (id == open_.id) {
        open_.name = name;
        kept_ = true;
        book_.put(open_, renamed);
        return;
    }
    book_.info(id, [this, alive, name, renamed](std::optional<SketchInfo> info) {
        if (alive.expired()) return;
        if (!info) {
            renamed(false);
            return;
        }
        info->name = name;
        book_.put(*info, renamed);
    });
}

void SketchbookController::duplicate(const std::string& id, std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = alive_;
    auto copyOf = [this, alive, id, done](std::optional<SketchInfo> source) {
        if (alive.expired()) return;
        if (!source) {
            if (done) done(false);
            return;
        }
        // The copy takes a new id and description from the book and only the name from the source:
        // "Dunes" becomes "Dunes (copy)".
        SketchInfo copy = book_.newSketch();
        copy.name = source->name + " (copy)";
        book_.duplicate(id, copy, [this, alive, done](bool ok) {
            if (alive.expired()) return;
            if (ok) changedBook();
            if (done) done(ok);
        });
    };
    if (id != open_.id) {
        book_.info(id, copyOf);
        return;
    }
    // The open sketch is copied as it is shown: written first.
    engine_.flushSave(false);
    // The description is captured now, because open_ may belong to another sketch by the time the
    // save is done.
    SketchInfo shown = open_;
    engine_.whenSaved([copyOf, shown] { copyOf(shown); });
}

void SketchbookController::remove(const std::string& id, std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = alive_;
    auto markDeleted = [this, alive, id, done](std::optional<SketchInfo> info) {
        if (alive.expired()) return;
        if (!info) {
            if (done) done(false);
            return;
        }
        info->deleted = scheduler_.now();
        book_.put(*info, [this, alive, id, done](bool ok) {
            if (alive.expired()) return;
            // The page moves on only after the mark is stored, so a failed put leaves the sketch
            // open. The id is compared again because the page may have turned meanwhile.
            if (ok && id == open_.id) openNewestExcept(id);
            if (ok) changedBook();
            if (done) done(ok);
        });
    };
    if (id == open_.id) {
        if (!kept_) {
            // Never stored: there is nothing to keep in "Recently deleted".
            openNewestExcept(id);
            if (done) done(true);
            return;
        }
        engine_.flushSave(false);
        markDeleted(open_);
        return;
    }
    book_.info(id, markDeleted);
}

void SketchbookController::openNewestExcept(const std::string& except) {
    std::weak_ptr<bool> alive = alive_;
    book_.list([this, alive, except](std::optional<std::vector<SketchInfo>> all) {
        if (alive.expired()) return;
        const SketchInfo* newest = nullptr;
        // This local copy owns the entries that newest points into, so it has to live until turnTo
        // has taken its own. A list that could not be read counts as empty and leads to a new
        // sketch.
        const std::vector<SketchInfo> kept = all.value_or(std::vector<SketchInfo>{});
        for (const SketchInfo& s : kept) {
            // With times 10, 30 (deleted) and 20, the one at 20 is chosen; on a tie the first in
            // the list stays.
            if (s.id != except && !s.deleted && (!newest || s.modified > newest->modified)) newest = &s;
        }
        // The sketch left is deleted, not empty: it is kept whatever it holds.
        kept_ = true;
        // list answers with open_ in place of the stored entry, so the mark is needed here too
        // until the turn is done.
        open_.deleted = scheduler_.now();
        if (newest) {
            turnTo(*newest, true);
        } else {
            turnTo(book_.newSketch(), false);
        }
    });
}

void SketchbookController::restore(const std::string& id, std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = alive_;
    book_.info(id, [this, alive, done](std::optional<SketchInfo> info) {
        if (alive.expired()) return;
        if (!info) {
            if (done) done(false);
            return;
        }
        info->deleted.reset();
        book_.put(*info, [this, alive, done](bool ok) {
            if (alive.expired()) return;
            if (ok) changedBook();
            if (done) done(ok);
        });
    });
}

void SketchbookController::purge(const std::string& id, std::function<void(bool)> done) {
    // The sketch on the page is refused, since the engine and the store are still working on it;
    // it has to be left first.
    if (id == open_.id) {
        if (done) done(false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    book_.purge(id, [this, alive, done](bool ok) {
        if (alive.expired()) return;
        if (ok) changedBook();
        if (done) done(ok);
    });
}

void SketchbookController::openDrawing(std::string name, const DecodedDrawing& decoded) {
    if (!decoded.record) {
        say(name + " could not be read");
        return;
    }
    SketchInfo info = book_.newSketch();
    info.name = name;
    std::string record;
    try {
        record = encodeDrawing(sceneOf(*decoded.record));
    } catch (const std::bad_alloc&) {
        say(name + " is too large to open");
        return;
    }
    // Worked out now, because decoded is a reference and may be gone when the callbacks below run.
    // Empty means that nothing was lost.
    const std::string lost = decoded.complete() ? std::string() : name + lostText(decoded);
    std::weak_ptr<bool> alive = alive_;
    // The drawing is stored first and then opened like any other kept sketch, so a failure to
    // store leaves the page where it was. What was lost is told only once the new sketch is shown.
    book_.add(info, record, [this, alive, info, lost, name](bool ok) {
        if (alive.expired()) return;
        if (!ok) {
            say(name + " could not be opened: it could not be stored");
            return;
        }
        changedBook();
        turnTo(info, true, [this, alive, lost] {
            if (!alive.expired() && !lost.empty()) say(lost);
        });
    });
}

}  // namespace korvel
