/*
 * Keeps the sketches of a drawing program: for each id a record, a thumbnail, a trace image and a
 * small JSON description in the database, and a journal in local storage, each under its own
 * prefix plus the id. Every database method opens the database first and answers through its
 * callback, null or false when no connection comes. The description makes a sketch exist for
 * list(), so it is written after the data when a sketch is added, copied or moved, and removed
 * first on a purge. The object must outlive callbacks that hold `this`.
 */
#include "storage/sketchbook.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "core/uid.h"
#include "storage/record_json.h"
#include "util/date_text.h"

namespace korvel {

namespace {

// No separator is put between the two parts, so the prefix has to bring its own: "korvel-editor:"
// and "a1" give "korvel-editor:a1".
std::string keyOf(std::string_view prefix, std::string_view id) {
    std::string key(prefix);
    key += id;
    return key;
}

// Calls `done` once every one of `count` steps has answered, with whether all of them succeeded.
std::function<void(bool)> joinSteps(int count, std::function<void(bool)> done) {
    // Held through a shared pointer because std::function is copied: each step gets its own copy
    // of the returned function, yet all of them must count down the same number.
    struct Join {
        int left;
        bool ok = true;
        std::function<void(bool)> done;
    };
    auto join = std::make_shared<Join>(Join{count, true, std::move(done)});
    return [join](bool ok) {
        join->ok = join->ok && ok;
        // Fires on the last answer, not on the first failure, so nothing is still running when
        // `done` is called. With a count of 3 and answers true, false, true, `left` goes 2, 1, 0
        // and `done` gets false once. The count must match the number of steps started: with fewer
        // answers `done` is never called.
        if (--join->left == 0 && join->done) join->done(join->ok);
    };
}

// Compares two stored values window by window, never holding more than one window of each.
void compareFrom(std::shared_ptr<DbValue> a, std::shared_ptr<DbValue> b, std::size_t offset,
                 std::function<void(bool)> done) {
    // Reaching the end without a difference means equal, and so do two empty values. Only the size
    // of `a` is looked at, so the caller must have checked that both sizes match.
    if (offset >= a->size()) {
        done(true);
        return;
    }
    // The last window is cut to what is left: a value of two and a half windows is read as one,
    // one and a half.
    const std::size_t length = std::min(COMPARE_WINDOW_BYTES, a->size() - offset);
    a->read(offset, length, [a, b, offset, length, done = std::move(done)](DbRead first) mutable {
        if (!first.ok || !first.value) {
            // A read that fails counts as a difference, so a copy that could not be checked is
            // never taken for a good one.
            done(false);
            return;
        }
        auto left = std::make_shared<std::string>(std::move(*first.value));
        b->read(offset, length, [a, b, offset, length, left, done = std::move(done)](DbRead second) mutable {
            if (!second.ok || !second.value || *second.value != *left) {
                done(false);
                return;
            }
            // Lets go of the first value's window before the next is requested; this closure would
            // otherwise hold it until it is destroyed.
            left.reset();
            compareFrom(std::move(a), std::move(b), offset + length, std::move(done));
        });
    });
}

}  // namespace

// The record's key is for the database and the journal's for local storage; both come from the
// same id, so the two can be found from each other's sketch.
DrawingKeys sketchKeys(std::string_view id) {
    return {keyOf(SKETCH_RECORD_PREFIX, id), keyOf(SKETCH_JOURNAL_PREFIX, id)};
}

// One name for each id, so pages showing different sketches do not compete for a lock, while two
// pages with the same sketch do.
std::string sketchLockName(std::string_view id) {
    return keyOf("korvel-editor:", id);
}

std::string defaultSketchName(const LocalTime& t) {
    return "Sketch " + dateTimeText(t.year, t.month, t.day, t.hour, t.minute);
}

// Strings are written with their length, so a zero byte in a name does not cut it short. The times
// must be finite: the writer, with its default flags, puts out no value for NaN or infinity.
std::string encodeSketchInfo(const SketchInfo& info) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> w(text);
    w.StartObject();
    w.Key("sketch");
    // Marks the object as a sketch description; decodeSketchInfo asks only that a finite number is
    // here, not which one.
    w.Int(1);
    w.Key("id");
    w.String(info.id.data(), static_cast<rapidjson::SizeType>(info.id.size()));
    w.Key("name");
    w.String(info.name.data(), static_cast<rapidjson::SizeType>(info.name.size()));
    w.Key("created");
    w.Double(info.created);
    w.Key("modified");
    w.Double(info.modified);
    // The field is left out for a sketch that is not deleted, since the reader takes its mere
    // presence as a deletion time.
    if (info.deleted) {
        w.Key("deleted");
        w.Double(*info.deleted);
    }
    w.EndObject();
    return {text.GetString(), text.GetSize()};
}

// Gives all or nothing: text around the object, a missing field, a wrong type or a number too
// large for a double makes the whole description none, never a half-filled one.
std::optional<SketchInfo> decodeSketchInfo(std::string_view bytes) {
    using namespace record_json;
    JsonDocument doc;
    try {
        if (!parseWhole(bytes, doc) || !doc.IsObject() || !finite(member(doc, "sketch"))) return std::nullopt;
        SketchInfo info;
        info.id = std::string(text(member(doc, "id")));
        info.name = std::string(text(member(doc, "name")));
        info.created = number(member(doc, "created"));
        info.modified = number(member(doc, "modified"));
        // Optional, but once present it must be a finite number; otherwise the description is
        // refused rather than read as not deleted.
        if (member(doc, "deleted")) info.deleted = number(member(doc, "deleted"));
        // An empty id would make every key built from it the bare prefix, so such a description is
        // of no use.
        if (info.id.empty()) return std::nullopt;
        return info;
    } catch (const Damaged&) {
        return std::nullopt;
    }
}

SketchInfo Sketchbook::newSketch() {
    // One reading of the clock serves the id, the name and both times, so they agree even when a
    // minute turns meanwhile.
    const double now = clock_.now();
    return {uid(random_, now), defaultSketchName(clock_.localTime(now)), now, now, std::nullopt};
}

// Moves the drawing stored under the old single key to the sketch FIRST_SKETCH_ID. The old record
// is removed only after the copy, journal and description are in place, so a run that stops
// earlier finds it again and repeats the steps. Also answers true when there is nothing to move.
void Sketchbook::moveEarlierDrawing(std::function<void(bool)> done) {
    db_.open([this, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        const DrawingKeys first = sketchKeys(FIRST_SKETCH_ID);
        const std::string infoKey = keyOf(SKETCH_INFO_PREFIX, FIRST_SKETCH_ID);
        // The nested callbacks capture by value, which keeps the connection, the keys and `done`
        // alive through the whole chain.
        connection->find(SESSION_STORE, DRAWING_KEY, [=, this](DbFound old) {
            if (!old.ok) {
                done(false);
                return;
            }
            const std::optional<std::string> oldJournal =
                local_ ? local_->get(JOURNAL_KEY) : std::optional<std::string>();
            // A value that is there but cannot be read as bytes is still a record: taking it for
            // absent would leave the drawing behind unmoved.
            const bool oldRecord = old.value || !old.readable;
            if (!oldRecord) {
                // Nothing left under the old key. A journal still there is either the moved one (the start
                // that moved it ended before removing it) or one the sketch does not have yet.
                if (oldJournal && local_) {
                    const std::optional<std::string> moved = local_->get(first.journal);
                    if (!moved) {
                        if (!local_->put(first.journal, *oldJournal)) {
                            done(false);
                            return;
                        }
                    } else if (*moved != *oldJournal) {
                        done(true);  // not ours to settle: both are kept
                        return;
                    }
                    // Reached only when the sketch's key holds the same text, just written or
                    // found equal, so the removal loses nothing.
                    local_->remove(JOURNAL_KEY);
                    // A journal whose record never reached the database still makes a sketch.
                    connection->get(SESSION_STORE, infoKey, [=, this](DbRead r) {
                        // A description already there is kept, with the name and times it has.
                        if (r.ok && r.value) {
                            done(true);
                            return;
                        }
                        SketchInfo info = newSketch();
                        // Replaces the random id: the description must carry the fixed id under
                        // which the record and journal were put.
                        info.id = std::string(FIRST_SKETCH_ID);
                        put(info, done);
                    });
                    return;
                }
                done(true);
                return;
            }
            // 1. The record is copied, and 2. read back equal, before anything else changes.
            connection->copy(SESSION_STORE, DRAWING_KEY, first.record, [=, this](bool copied) {
                if (!copied) {
                    done(false);
                    return;
                }
                connection->find(SESSION_STORE, first.record, [=, this](DbFound copy) {
                    // The steps after the check, shared by the branches below: whichever way the
                    // copy was judged, only `true` leads on to the changes.
                    auto compared = [=, this](bool equal) {
                        if (!equal) {
                            done(false);
                            return;
                        }
                        // 3. The journal, under the sketch's key (the old one stays until the end).
                        if (oldJournal && local_ && !local_->put(first.journal, *oldJournal)) {
                            done(false);
                            return;
                        }
                        // 4. The sketch's description.
                        SketchInfo info = newSketch();
                        info.id = std::string(FIRST_SKETCH_ID);
                        put(info, [=, this](bool described) {
                            if (!described) {
                                done(false);
                                return;
                            }
                            // 5. The old record, then 6. the old journal: from now on the sketch is in force.
                            connection->remove(SESSION_STORE, DRAWING_KEY, [=, this](bool removed) {
                                if (!removed) {
                                    done(false);
                                    return;
                                }
                                // If the page ends just before this, the next run finds no old
                                // record and two equal journals, and only removes this one.
                                if (local_) local_->remove(JOURNAL_KEY);
                                done(true);
                            });
                        });
                    };
                    if (!copy.ok) {
                        compared(false);
                    } else if (!old.value || !copy.value) {
                        // A value with no byte form: its copy must have none either.
                        compared(!old.value && !copy.value && !copy.readable);
                    } else if (copy.value->size() != old.value->size()) {
                        // Needed before comparing windows: a copy of 12 bytes that begins with the
                        // 10 old ones would otherwise pass as equal.
                        compared(false);
                    } else {
                        compareFrom(old.value, copy.value, 0, compared);
                    }
                });
            });
        });
    });
}

// Answers none when the database fails, and an empty list when there are no sketches. Deleted
// sketches still within their time are in the list with `deleted` set, so the caller has to tell
// them apart.
void Sketchbook::list(std::function<void(std::optional<std::vector<SketchInfo>>)> done) {
    db_.open([this, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->values(SESSION_STORE, std::string(SKETCH_INFO_PREFIX),
                           [this, done](std::optional<DbConnection::KeyedValues> values) {
                               if (!values) {
                                   done(std::nullopt);
                                   return;
                               }
                               const double now = clock_.now();
                               std::vector<SketchInfo> found;
                               for (const auto& [key, bytes] : *values) {
                                   std::optional<SketchInfo> info = decodeSketchInfo(bytes);
                                   // One damaged description is passed over, so it does not hide
                                   // the other sketches.
                                   if (!info) continue;
                                   // A sketch deleted exactly DELETED_KEPT_MS ago is still listed.
                                   // If the clock was set back, the difference is negative and the
                                   // sketch is kept. The purge is only started here; the list does
                                   // not wait for it.
                                   if (info->deleted && now - *info->deleted > DELETED_KEPT_MS) {
                                       purge(info->id);
                                   } else {
                                       found.push_back(std::move(*info));
                                   }
                               }
                               done(std::move(found));
                           });
    });
}

// None stands alike for a failed database, an unknown id and a damaged description; the caller
// cannot tell which.
void Sketchbook::info(const std::string& id, std::function<void(std::optional<SketchInfo>)> done) {
    db_.open([id, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->get(SESSION_STORE, keyOf(SKETCH_INFO_PREFIX, id), [done](DbRead r) {
            done(r.ok && r.value ? decodeSketchInfo(*r.value) : std::nullopt);
        });
    });
}

// Writes the whole description under its id. The info is copied into the callback, so the caller's
// may go at once, and `done` may be empty.
void Sketchbook::put(const SketchInfo& info, std::function<void(bool)> done) {
    db_.open([info, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            if (done) done(false);
            return;
        }
        // A description is small: it goes into the request itself, which the host takes at once (also from
        // a page that is going away).
        connection->put(SESSION_STORE, keyOf(SKETCH_INFO_PREFIX, info.id), encodeSketchInfo(info), true,
                        done);
    });
}

namespace {

// An empty text is reported as none, the same as a missing key or a failed read.
void getText(KorvelDb& db, std::string key, std::function<void(std::optional<std::string>)> done) {
    db.open([key = std::move(key), done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->get(SESSION_STORE, key, [done](DbRead r) {
            done(r.ok && r.value && !r.value->empty() ? std::move(r.value) : std::nullopt);
        });
    });
}

// No text means removing the key, so clearing a value and storing one share this path. `done` may
// be empty here, unlike in getText.
void putText(KorvelDb& db, std::string key, std::optional<std::string> text, std::function<void(bool)> done) {
    db.open([key = std::move(key), text = std::move(text),
             done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            if (done) done(false);
        } else if (text) {
            // Small values (a thumbnail, an image's data URL) go into the request itself: read back without
            // the detour a large value takes.
            connection->put(SESSION_STORE, key, *text, true, done);
        } else {
            connection->remove(SESSION_STORE, key, done);
        }
    });
}

}  // namespace

void Sketchbook::thumbnail(const std::string& id, std::function<void(std::optional<std::string>)> done) {
    getText(db_, keyOf(SKETCH_THUMB_PREFIX, id), std::move(done));
}

// The URL always becomes a present text, so this never removes the key; an empty URL is stored and
// then read back as none.
void Sketchbook::putThumbnail(const std::string& id, const std::string& url, std::function<void(bool)> done) {
    putText(db_, keyOf(SKETCH_THUMB_PREFIX, id), url, std::move(done));
}

void Sketchbook::traceImage(const std::string& id, std::function<void(std::optional<std::string>)> done) {
    getText(db_, keyOf(SKETCH_TRACE_PREFIX, id), std::move(done));
}

// Passing none removes the stored image.
void Sketchbook::putTraceImage(const std::string& id, const std::optional<std::string>& url,
                               std::function<void(bool)> done) {
    putText(db_, keyOf(SKETCH_TRACE_PREFIX, id), url, std::move(done));
}

// The record goes in before the description, so a failure between the two leaves a record that
// list() does not show, never a listed sketch without its drawing.
void Sketchbook::add(const SketchInfo& info, const std::string& record, std::function<void(bool)> done) {
    db_.open([this, info, record, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        // Unlike the small values, a record is not asked to go into the request itself, as it may
        // be large.
        connection->put(SESSION_STORE, sketchKeys(info.id).record, record, false,
                        [this, info, done](bool ok) {
                            if (!ok) {
                                done(false);
                                return;
                            }
                            put(info, done);
                        });
    });
}

// Copies what is stored under `from` to the keys of `to.id`; the name and times come from `to`,
// which must have an id of its own or the source would be written over.
void Sketchbook::duplicate(const std::string& from, const SketchInfo& to, std::function<void(bool)> done) {
    db_.open([this, from, to, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        const DrawingKeys source = sketchKeys(from);
        const DrawingKeys copy = sketchKeys(to.id);
        if (local_) {
            if (std::optional<std::string> journal = local_->get(source.journal)) {
                // Done before any database copy is started, so a journal that cannot be written
                // ends the work with the database untouched.
                if (!local_->put(copy.journal, *journal)) {
                    done(false);
                    return;
                }
            }
        }
        // The description goes last: a copy that fails half way is never listed.
        auto copied = joinSteps(3, [this, to, done](bool ok) {
            if (!ok) {
                done(false);
                return;
            }
            put(to, done);
        });
        // The three copies are started without waiting for each other; `copied` gathers their
        // answers, and its count must change if a copy is added.
        connection->copy(SESSION_STORE, source.record, copy.record, copied);
        connection->copy(SESSION_STORE, keyOf(SKETCH_THUMB_PREFIX, from), keyOf(SKETCH_THUMB_PREFIX, to.id),
                         copied);
        connection->copy(SESSION_STORE, keyOf(SKETCH_TRACE_PREFIX, from), keyOf(SKETCH_TRACE_PREFIX, to.id),
                         copied);
    });
}

// Removes everything kept under the id; `done` may be empty, as when list() clears out old
// sketches.
void Sketchbook::purge(const std::string& id, std::function<void(bool)> done) {
    db_.open([this, id, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            if (done) done(false);
            return;
        }
        const DrawingKeys keys = sketchKeys(id);
        // The description goes first: a sketch half removed is no longer listed.
        connection->remove(SESSION_STORE, keyOf(SKETCH_INFO_PREFIX, id),
                           [this, connection, keys, id, done](bool ok) {
                               // When the description cannot be removed, nothing else is touched,
                               // so the sketch stays listed and whole.
                               if (!ok) {
                                   if (done) done(false);
                                   return;
                               }
                               if (local_) local_->remove(keys.journal);
                               auto removed = joinSteps(
                                   3, done ? done : [](bool) {});
                               // Each removal is tried whatever becomes of the others; a failure
                               // among them makes the answer false, though the sketch is already
                               // off the list.
                               connection->remove(SESSION_STORE, keys.record, removed);
                               connection->remove(SESSION_STORE, keyOf(SKETCH_THUMB_PREFIX, id), removed);
                               connection->remove(SESSION_STORE, keyOf(SKETCH_TRACE_PREFIX, id), removed);
                           });
    });
}

// None without local storage. purge() does not clear this key, so the id may name a sketch that is
// gone.
std::optional<std::string> Sketchbook::lastOpened() {
    return local_ ? local_->get(LAST_SKETCH_KEY) : std::nullopt;
}

// Whether the id was stored is not reported; without local storage the call does nothing.
void Sketchbook::setLastOpened(const std::string& id) {
    if (local_) local_->put(LAST_SKETCH_KEY, id);
}

}  // namespace korvel
