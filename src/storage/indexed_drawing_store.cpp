#include "storage/indexed_drawing_store.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <new>

#include "core/uid.h"
#include "storage/drawing_record.h"
#include "storage/kept_copies.h"

namespace korvel {

// Unique among every page that ever saved this drawing: a journal resumes after the mark of the record it
// finds, so two saves sharing an id would replay changes over the wrong drawing.
std::string IndexedDrawingStore::newSaveId() {
    return uid(random_, clock_.now());
}

IndexedDrawingStore::~IndexedDrawingStore() {
    if (localTimer_) clock_.clearTimeout(localTimer_);
}

void IndexedDrawingStore::write(const Scene& scene, bool leaving) {
    if (stored_ == Stored::Reading) {
        if (!leaving) deferred_ = &scene;
        return;
    }
    const int n = ++writes_;
    ++underWay_;
    const std::string saveId = newSaveId();
    auto done = [this, n, saveId](bool ok) { written(n, saveId, ok); };
    if (stored_ == Stored::Protected || stored_ == Stored::Unreadable) {
        done(false);
        return;
    }
    // The journal marks where this record's drawing ends, at the moment the record is built. A drawing
    // that cannot be encoded is a failed save like any other: told, and not left under way.
    if (leaving) {
        // Built at once: the page may not live to a later task.
        journal_.writing(saveId);
        std::string bytes;
        try {
            bytes = encodeDrawing(scene, saveId);
        } catch (...) {
            done(false);
            throw;
        }
        db_.open([this, bytes = std::move(bytes), done](std::shared_ptr<DbConnection> connection) {
            if (connection) {
                connection->put(SESSION_STORE, keys_.record, bytes, true, done);
            } else {
                done(false);
            }
        });
        return;
    }
    // The record is built once the connection is there, a slice at a time, so it holds the scene as it is
    // when the last slice is done.
    db_.open([this, &scene, saveId, done](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        // A newer write takes over from one still being built: the older one is not made.
        if (building_) {
            clock_.clearTimeout(building_->timer);
            auto older = std::move(building_->done);
            building_.reset();
            older(false);
        }
        if (!encoderStarted_) startEncoder(*connection);
        building_ = Building{std::move(connection), &scene, saveId, done, 0};
        buildSlice();
    });
}

void IndexedDrawingStore::buildSlice() {
    Building& b = *building_;
    bool whole = false;
    try {
        whole = encoder_.advance(*b.scene, SAVE_SLICE_NUMBERS);
    } catch (...) {
        fail();
        throw;
    }
    if (!whole) {
        b.timer = clock_.setTimeout(0, [this] { buildSlice(); });
        return;
    }
    if (stageFailed_) {
        fail();
        return;
    }
    journal_.writing(b.saveId);
    auto take = [this] {
        Building taken = std::move(*building_);
        building_.reset();
        return taken;
    };
    try {
        if (!handing_) {
            std::string bytes = encoder_.finish(*b.scene, b.saveId);
            encoderStarted_ = false;
            Building done = take();
            done.connection->put(SESSION_STORE, keys_.record, bytes, false, done.done);
            return;
        }
        const DrawingEncoder::Frame frame = encoder_.finishHandedOver(*b.scene, b.saveId);
        std::vector<DbPiece> pieces;
        pieces.reserve(2 * staged_.size() + 3);
        pieces.push_back({frame.prelude});
        for (const Staged& s : staged_) pieces.push_back({{}, s.geometry, 0, s.geometryLength});
        pieces.push_back({frame.head});
        for (const Staged& s : staged_) pieces.push_back({{}, s.json, 0, s.jsonLength});
        pieces.push_back({frame.tail});
        Building done = take();
        std::vector<Staged> parts = std::move(staged_);
        staged_.clear();
        done.connection->putPieces(SESSION_STORE, keys_.record, pieces, done.done);
        // The database holds what it needs of the parts now.
        for (const Staged& s : parts) release(*done.connection, s);
    } catch (...) {
        fail();
        throw;
    }
}

void IndexedDrawingStore::fail() {
    std::function<void(bool)> done;
    if (building_) {
        for (const Staged& s : staged_) release(*building_->connection, s);
        done = std::move(building_->done);
        building_.reset();
    }
    staged_.clear();
    stageFailed_ = false;
    encoder_.reset();
    encoderStarted_ = false;
    if (done) done(false);
}

void IndexedDrawingStore::release(DbConnection& connection, const Staged& part) {
    connection.release(part.geometry);
    connection.release(part.json);
}

void IndexedDrawingStore::startEncoder(DbConnection& connection) {
    encoderStarted_ = true;
    const int probe = connection.stage({});
    handing_ = probe != 0;
    if (!handing_) return;
    connection.release(probe);
    encoder_.handOver({[this](std::string_view geometry, std::string_view json, std::size_t firstShape) {
                           Staged s{building_->connection->stage(geometry),
                                    building_->connection->stage(json),
                                    firstShape,
                                    0,
                                    geometry.size(),
                                    0,
                                    json.size()};
                           if (!staged_.empty()) {
                               const Staged& last = staged_.back();
                               s.geometryStart = last.geometryStart + last.geometryLength;
                               s.jsonStart = last.jsonStart + last.jsonLength;
                           }
                           if (!s.geometry || !s.json) stageFailed_ = true;
                           staged_.push_back(s);
                       },
                       [this](std::size_t shapes, std::size_t geometryBytes, std::size_t jsonBytes) {
                           while (!staged_.empty() && staged_.back().firstShape >= shapes) {
                               release(*building_->connection, staged_.back());
                               staged_.pop_back();
                           }
                           if (staged_.empty()) return;
                           Staged& last = staged_.back();
                           last.geometryLength =
                               std::min(last.geometryLength, geometryBytes - last.geometryStart);
                           last.jsonLength = std::min(last.jsonLength, jsonBytes - last.jsonStart);
                       }});
}

void IndexedDrawingStore::written(int write, const std::string& saveId, bool ok) {
    journal_.written(saveId, ok);
    // Everything a journal left behind could hold is stored now. (Not while a read is under way: the
    // journal found at its start has not been replayed yet.)
    if (ok && local_ && stored_ != Stored::Reading && !journal_.pending()) {
        dropJournal();
        journalKept_ = changedHere_;  // nothing of this page's is left to keep
    }
    // An older write completing late says nothing about what the store holds now.
    if (write == writes_ && onSaved) onSaved(ok);
    --underWay_;
    answerWhenWritten();
}

// Runs the waiting whenWritten callbacks once nothing is under way or waiting for the read.
void IndexedDrawingStore::answerWhenWritten() {
    if (underWay_ > 0 || deferred_) return;
    auto waiting = std::move(whenWritten_);
    whenWritten_.clear();
    for (auto& fn : waiting) fn();
}

void IndexedDrawingStore::whenWritten(std::function<void()> done) {
    if (underWay_ == 0 && !deferred_) {
        done();
    } else {
        whenWritten_.push_back(std::move(done));
    }
}

void IndexedDrawingStore::changed(const Scene& scene, const DrawingChange& change) {
    if (stored_ == Stored::Reading || stored_ == Stored::Unreadable) {
        // Not journaled against a drawing that is not known yet: the engine tells what it drew meanwhile
        // once the stored drawing has been handed to it. A drawing that could not be read may stay unknown
        // for long: what is drawn meanwhile is journaled at once to join it.
        drewWhileReading_ = true;
        if (change.type == DrawingChange::Type::Style) styledWhileReading_ = true;
        if (stored_ == Stored::Unreadable) keepJoiningJournal(scene);
        return;
    }
    changedHere_ = true;
    switch (change.type) {
        case DrawingChange::Type::Commit:
            journal_.committed(change.shapes);
            break;
        case DrawingChange::Type::UndoCommit:
            journal_.undidCommit(change.ids);
            break;
        case DrawingChange::Type::Clear:
            journal_.cleared();
            break;
        case DrawingChange::Type::UndoClear:
            journal_.undidClear(change.shapes);
            break;
        case DrawingChange::Type::Style:
            journal_.styled();
            break;
        case DrawingChange::Type::Replace:
            journal_.replaced(change.ids, change.shapes, change.at);
            break;
    }
    if (stored_ != Stored::Protected) keepJournal(scene);
}

bool IndexedDrawingStore::keepJournal(const Scene& scene, bool atOnce) {
    // Before any read, the synchronous store may hold a journal an earlier page left, not replayed yet.
    if (!local_ || stored_ == Stored::Unasked) return journalKept_ = false;
    if (!journal_.pending()) {
        dropJournal();
        return journalKept_ = true;
    }
    return journalKept_ = putJournal(journal_.encode(scene, nextJournalStamp()), atOnce);
}

std::uint64_t IndexedDrawingStore::nextJournalStamp() {
    // Each form of the journal is later than every one before, whatever the clock did meanwhile.
    return journalWritten_ =
               std::max(journalWritten_ + 1, static_cast<std::uint64_t>(std::max(0.0, clock_.now())));
}

bool IndexedDrawingStore::putJournal(std::string bytes, bool atOnce) {
    if (!durable_) return local_->put(keys_.journal, bytes);
    if (!atOnce && bytes.size() > LOCAL_JOURNAL_MOST_BYTES) {
        // The journal database's copy stands alone until the page leaves; no older one stays beside it.
        dropLocalWaiting();
        local_->remove(keys_.journal);
        durable_->keep(keys_.journal, std::move(bytes));
        return false;
    }
    durable_->keep(keys_.journal, bytes);
    // Only the newest form is put; one that waited for its task is outdated.
    localWaiting_.emplace(keys_.journal, std::move(bytes));
    if (atOnce) {
        keepLocalNow();
        return journalKept_;
    }
    if (!localTimer_) {
        localTimer_ = clock_.setTimeout(0, [this] {
            localTimer_ = 0;
            keepLocalNow();
        });
    }
    return true;  // told otherwise by keepLocalNow, should the synchronous store have no room
}

void IndexedDrawingStore::keepLocalNow() {
    if (!localWaiting_) return;
    const auto [key, bytes] = std::move(*localWaiting_);
    dropLocalWaiting();
    journalKept_ = local_->put(key, bytes);
}

void IndexedDrawingStore::dropLocalWaiting() {
    localWaiting_.reset();
    if (localTimer_) {
        clock_.clearTimeout(localTimer_);
        localTimer_ = 0;
    }
}

void IndexedDrawingStore::dropJournal() {
    dropLocalWaiting();
    local_->remove(keys_.journal);
    if (durable_) durable_->keep(keys_.journal, std::nullopt);
}

bool IndexedDrawingStore::leave(const Scene& scene) {
    if (!local_ || stored_ == Stored::Protected) return false;
    // The page may not live to the end of a journal write under way: the newest starts now, and so does
    // the synchronous store's copy that waits for its task.
    if (durable_) durable_->leaving();
    keepLocalNow();
    if (stored_ == Stored::Reading || stored_ == Stored::Unreadable) {
        if (!drewWhileReading_) return true;
        const bool kept = keepJoiningJournal(scene, true);
        if (durable_) durable_->leaving();
        return kept;
    }
    // A page that changed nothing has nothing of its own to keep: a journal it found (or another page's)
    // stays as it is.
    if (!changedHere_) return true;
    const bool kept = journalKept_ || keepJournal(scene, true);
    if (durable_) durable_->leaving();
    return kept;
}

bool IndexedDrawingStore::keepJoiningJournal(const Scene& scene, bool atOnce) {
    if (!local_) return false;
    // The journal found at the start stays in force; what this page drew joins whatever the stored
    // drawing turns out to be, above it.
    std::vector<JournalEntry> entries = found_ ? found_->entries : std::vector<JournalEntry>{};
    entries.push_back({JournalEntry::Kind::Joins, {}, {}, {}});
    JournalEntry drawn{JournalEntry::Kind::Add, {}, scene.shapes, {}};
    if (!drawn.shapes.empty()) entries.push_back(std::move(drawn));
    Scene colours = scene;
    colours.shapes.clear();
    if (styledWhileReading_) {
        entries.push_back({JournalEntry::Kind::Style, {}, {}, {}});
    } else if (found_) {
        if (!found_->palette.empty()) colours.palette = found_->palette;
        if (found_->activeInk && std::abs(*found_->activeInk) < 1e9) {
            colours.activeInk = static_cast<int>(*found_->activeInk);
        }
        if (found_->background) colours.background = *found_->background;
    }
    return putJournal(encodeJournal(entries, colours, nextJournalStamp()), atOnce);
}

void IndexedDrawingStore::setAsideUnreadable() {
    if (stored_ == Stored::Unreadable) setAside_ = true;
}

void IndexedDrawingStore::keepAside(DbConnection& connection, KeptAside kept, std::function<void(bool)> done,
                                    std::string_view tag) {
    kept.copyKey = keptCopyKey(clock_.now(), tag);
    connection.copy(SESSION_STORE, keys_.record, kept.copyKey,
                    [this, kept, done = std::move(done)](bool copied) {
                        if (copied && onKeptAside) onKeptAside(kept);
                        done(copied);
                    });
}

void IndexedDrawingStore::finishRead(std::optional<DrawingRecord> stored, bool protect,
                                     const std::function<void(std::optional<DrawingRecord>)>& done) {
    if (unreadable_ && !protect) {
        // Nothing is known of the stored drawing yet: the journal found at the start is kept for the read
        // that opens it, and what is drawn meanwhile joins it (changed, leave).
        unreadable_ = false;
        stored_ = Stored::Unreadable;
        done(std::nullopt);
        if (onUnreadable) onUnreadable();
        if (const Scene* scene = deferred_) {
            deferred_ = nullptr;
            write(*scene, false);  // refused, and told so
        }
        answerWhenWritten();
        return;
    }
    unreadable_ = false;
    std::vector<JournalEntry> replayed;
    if (found_ && !tooLarge_) {
        try {
            replayed = replayJournal(*found_, stored);
        } catch (const std::bad_alloc&) {
            replayed.clear();
            stored.reset();
            tooLarge_ = protect = true;
        }
        // Nothing in it applies: everything it held is stored, or it belongs to a drawing long replaced.
        if (replayed.empty() && !tooLarge_ && local_) dropJournal();
    }
    found_.reset();
    if (!replayed.empty() && stored) stored->unsaved = true;
    journal_.startFrom(stored ? stored->saveId : std::string(), std::move(replayed));
    changedHere_ = false;
    journalKept_ = false;
    if (protect) {
        stored_ = Stored::Protected;
    } else if (stored_ != Stored::Protected) {
        stored_ = Stored::Known;
    }
    try {
        done(std::move(stored));
    } catch (const std::bad_alloc&) {
        // The drawing could be read but not opened (the reader of the record ran out of memory).
        tooLarge_ = true;
        stored_ = Stored::Protected;
    }
    if (tooLarge_ && onTooLarge) onTooLarge();
    if (const Scene* scene = deferred_) {
        deferred_ = nullptr;
        write(*scene, false);
    }
    answerWhenWritten();
}

void IndexedDrawingStore::read(std::function<void(std::optional<DrawingRecord>)> done) {
    // After an unreadable drawing the scene still holds what was drawn meanwhile: it joins this read's.
    const bool again = stored_ == Stored::Unreadable;
    if (!again) {
        drewWhileReading_ = false;
        styledWhileReading_ = false;
    }
    if (stored_ != Stored::Protected) stored_ = Stored::Reading;
    if (beforeRead) {
        // Run once, before the first read; what is drawn meanwhile waits as it does for the read.
        auto prepare = std::move(beforeRead);
        beforeRead = nullptr;
        found_.reset();
        prepare([this, done = std::move(done)](std::optional<DrawingKeys> keys) mutable {
            if (keys) keys_ = std::move(*keys);
            readStored(std::move(done), false);
        });
        return;
    }
    readStored(std::move(done), again);
}

void IndexedDrawingStore::readStored(std::function<void(std::optional<DrawingRecord>)> done, bool again) {
    // The journal is taken now: a page that goes away before the database answers leaves it in force. (What
    // local storage holds after an unreadable drawing is the journal found before with what this page drew
    // joined to it: the page's scene holds those strokes still, so the journal found before stands.)
    if (!again) {
        keepLocalNow();  // what is read is what the synchronous store holds last
        found_.reset();
        try {
            if (std::optional<std::string> bytes = local_ ? local_->get(keys_.journal) : std::nullopt) {
                found_ = decodeJournal(*bytes);
                if (!found_) local_->remove(keys_.journal);  // damaged: the database's record stands
            }
        } catch (const std::bad_alloc&) {
            found_.reset();  // kept for a start with more memory
        }
    }
    if (found_) journalWritten_ = std::max(journalWritten_, found_->written);
    // The journal database's copy comes while the record is read; the record waits for it if it is first.
    struct Arrival {
        bool journal = false;
        std::optional<std::pair<std::optional<DrawingRecord>, bool>> stored;
    };
    auto arrival = std::make_shared<Arrival>();
    // Read again (the drawing could not be read before), the journal found the first time stands: what the
    // journal database holds since is that journal with this page's strokes joined to it.
    arrival->journal = !durable_ || again;
    auto settle = [this, arrival, done = std::move(done)] {
        if (!arrival->journal || !arrival->stored) return;
        auto [stored, protect] = std::move(*arrival->stored);
        arrival->stored.reset();
        finishRead(std::move(stored), protect, done);
    };
    if (!arrival->journal) {
        const int reading = ++readings_;
        // A database that does not answer (some browsers' openings hang) holds nothing up for long: the
        // journal of the synchronous store is as new unless a crash took its last writes.
        const TimerId timer = clock_.setTimeout(JOURNAL_FIND_WAIT_MS, [arrival, settle] {
            if (arrival->journal) return;
            arrival->journal = true;
            settle();
        });
        durable_->find(keys_.journal,
                       [this, reading, arrival, settle, timer](std::optional<std::string> bytes) {
                           if (arrival->journal) return;
                           clock_.clearTimeout(timer);
                           takeDurableJournal(reading, bytes);
                           arrival->journal = true;
                           settle();
                       });
    }
    auto deliver = [arrival, settle](std::optional<DrawingRecord> stored, bool protect) {
        arrival->stored.emplace(std::move(stored), protect);
        settle();
    };
    const bool setAside = std::exchange(setAside_, false);
    db_.open([this, deliver, setAside](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            unreadable_ = setAside;
            deliver(std::nullopt, false);  // nothing can be written either; each save is told as failed
            return;
        }
        if (!setAside) {
            readAttempt(connection, 0, deliver);
            return;
        }
        // Whatever is stored stays, copied aside; the page goes on with an empty drawing in its place.
        keepAside(*connection, {}, [this, deliver](bool copied) {
            if (!copied) {
                unreadable_ = true;
                deliver(std::nullopt, false);
                return;
            }
            DrawingRecord empty;
            empty.unsaved = true;  // saved at once over the copy's original
            deliver(std::move(empty), false);
        });
    });
}

void IndexedDrawingStore::takeDurableJournal(int reading, const std::optional<std::string>& bytes) {
    if (reading != readings_ || !bytes) return;  // a later read takes its own
    std::optional<StoredJournal> kept;
    try {
        kept = decodeJournal(*bytes);
    } catch (const std::bad_alloc&) {
        return;  // kept for a start with more memory
    }
    if (!kept) {
        durable_->keep(keys_.journal, std::nullopt);  // damaged: the other copy, or the record, stands
        return;
    }
    journalWritten_ = std::max(journalWritten_, kept->written);
    found_ = laterJournal(std::move(found_), std::move(kept));
}

struct IndexedDrawingStore::Reading {
    std::shared_ptr<DbConnection> connection;
    std::size_t attempt = 0;
    std::function<void(std::optional<DrawingRecord>, bool protect)> deliver;
    std::shared_ptr<DbValue> value;
    std::optional<RecordLayout> layout;  // the record's numbers are read a window at a time
    std::string bytes;            // the whole record, or its JSON text when its numbers come in windows
    std::string window;           // the numbers the decoder reads now
    std::size_t windowFirst = 0;  // the number the window begins with
    std::optional<DrawingDecoder> decoder;
    bool slicing = false;  // a slice asked for what is read: if it comes at once, the slice reads on
    // The windows of numbers after this one, in order, asked for while the decoder reads it, so that the
    // database reads on while the page decodes.
    struct Ahead {
        std::size_t first = 0;
        std::size_t count = 0;
        int id = 0;
        std::optional<DrawingDecoder::Wanted> awaited;  // what the decoder waits for from it
        std::optional<DbRead> answer;
    };
    std::deque<Ahead> ahead;
    int aheads = 0;

    std::size_t windowEnd() const { return windowFirst + window.size() / 8; }
    // Lets go of the stored bytes: room for the drawing made of them.
    void release() {
        decoder.reset();
        ahead.clear();
        std::string().swap(bytes);
        std::string().swap(window);
    }
};

void IndexedDrawingStore::readAttempt(
    std::shared_ptr<DbConnection> connection, size_t attempt,
    std::function<void(std::optional<DrawingRecord>, bool protect)> deliver) {
    connection->find(
        SESSION_STORE, keys_.record, [this, connection, attempt, deliver](DbFound found) mutable {
            if (!found.ok) return retryRead(std::move(connection), attempt, std::move(deliver));
            if (!found.fits) {
                tooLarge_ = true;
                deliver(std::nullopt, true);
                return;
            }
            if (!found.value && !found.readable) {
                // A value with no byte form: kept aside before anything replaces it, or never replaced.
                keepAside(*connection, {}, [deliver](bool copied) { deliver(std::nullopt, !copied); });
                return;
            }
            if (!found.value) {
                deliver(std::nullopt, false);
                return;
            }
            auto reading = std::make_shared<Reading>();
            reading->connection = std::move(connection);
            reading->attempt = attempt;
            reading->deliver = std::move(deliver);
            reading->value = std::move(found.value);
            const std::size_t size = reading->value->size();
            // A record in the stored form is read without its numbers: they are taken a window at a time as
            // its shapes ask for them, so the whole record never sits in memory beside the drawing made of
            // it.
            readPart(reading, 0, std::min(size, RECORD_PRELUDE_BYTES),
                     [this, reading, size](std::string prelude) {
                         reading->layout = recordLayout(prelude, size);
                         const std::size_t from = reading->layout ? reading->layout->jsonAt : 0;
                         readPart(reading, from, size - from, [this, reading](std::string text) {
                             reading->bytes = std::move(text);
                             if (reading->layout) {
                                 reading->decoder.emplace(reading->bytes, *reading->layout);
                             } else {
                                 reading->decoder.emplace(reading->bytes);
                             }
                             decodeSlices(reading);
                         });
                         // The first windows of numbers are read with the text (asked for after it, so
                         // that the text, which the decoder reads first, is not held up by them).
                         if (reading->layout && !reading->decoder) readAhead(reading);
                     });
        });
}

void IndexedDrawingStore::retryRead(std::shared_ptr<DbConnection> connection, size_t attempt,
                                    std::function<void(std::optional<DrawingRecord>, bool protect)> deliver) {
    if (attempt < std::size(READ_RETRY_DELAYS_MS)) {
        clock_.setTimeout(READ_RETRY_DELAYS_MS[attempt], [this, connection, attempt, deliver] {
            readAttempt(connection, attempt + 1, deliver);
        });
        return;
    }
    // Still unreadable. Whatever is stored stays as it is, and is not written over until the user chooses.
    unreadable_ = true;
    deliver(std::nullopt, false);
}

void IndexedDrawingStore::readPart(const std::shared_ptr<Reading>& reading, std::size_t offset,
                                   std::size_t length, std::function<void(std::string)> then) {
    reading->value->read(offset, length, [this, reading, length, then = std::move(then)](DbRead part) {
        if (std::optional<std::string> bytes = takePart(reading, length, std::move(part)))
            then(std::move(*bytes));
    });
}

std::optional<std::string> IndexedDrawingStore::takePart(const std::shared_ptr<Reading>& reading,
                                                         std::size_t length, DbRead part) {
    // Bytes that are not all that were asked for are no read at all (a host that lost part of the
    // value): they are never handed to the decoder as the record.
    if (part.ok && part.fits && part.value && part.value->size() != length) part.ok = false;
    if (!part.ok) {
        // The read is made again from the start, as when the value could not be found.
        reading->release();
        retryRead(reading->connection, reading->attempt, reading->deliver);
        return std::nullopt;
    }
    if (!part.fits || !part.value) {
        reading->release();
        tooLarge_ = true;
        reading->deliver(std::nullopt, true);
        return std::nullopt;
    }
    return std::move(part.value);
}

void IndexedDrawingStore::decodeSlices(std::shared_ptr<Reading> reading) {
    std::optional<DecodedDrawing> decoded;
    const double started = clock_.now();
    try {
        bool finished = false;
        std::size_t read = 0;
        while (!finished && read < DECODE_SLICE_BYTES && clock_.now() - started < DECODE_SLICE_MS) {
            if (const std::optional<DrawingDecoder::Wanted> wanted = reading->decoder->wanted()) {
                reading->slicing = true;
                readNumbers(reading, *wanted);
                reading->slicing = false;
                // Numbers that come later are read on when they come; a read that failed ended the attempt.
                if (!reading->decoder || reading->decoder->wanted()) return;
                continue;
            }
            finished = reading->decoder->advance(DECODE_STEP_BYTES);
            read += DECODE_STEP_BYTES;
        }
        if (!finished) {
            // The timer holds the reading only until it runs: the bytes are let go before the drawing is
            // handed on.
            clock_.setTimeout(0, [this, reading]() mutable { decodeSlices(std::move(reading)); });
            return;
        }
        decoded = reading->decoder->take();
    } catch (const std::bad_alloc&) {
    }
    // A damaged record is known again at a later start by its text.
    std::string tag;
    if (decoded && !decoded->complete()) tag = keptRecordTag(reading->bytes, reading->value->size());
    reading->release();
    auto settle = [this, connection = reading->connection, deliver = reading->deliver,
                   tag = std::move(tag)](std::optional<DecodedDrawing> d) {
        settleRead(connection, std::move(d), tag, deliver);
    };
    reading.reset();
    if (decoded && clock_.now() - started >= DECODE_SLICE_MS / 2) {
        // After a long slice the drawing is handed on in a task of its own, where its first bake runs.
        auto handed = std::make_shared<std::optional<DecodedDrawing>>(std::move(decoded));
        clock_.setTimeout(0, [settle, handed] { settle(std::move(*handed)); });
        return;
    }
    settle(std::move(decoded));
}

void IndexedDrawingStore::readNumbers(std::shared_ptr<Reading> reading,
                                      const DrawingDecoder::Wanted& wanted) {
    const std::size_t size = reading->value->size();
    if (wanted.whole) {
        // Not readable shape by shape: the whole record is read, and mended, at once.
        reading->release();
        reading->layout.reset();
        readPart(reading, 0, size, [this, reading](std::string bytes) {
            reading->bytes = std::move(bytes);
            reading->decoder.emplace(reading->bytes);
            if (!reading->slicing) decodeSlices(reading);
        });
        return;
    }
    if (!reading->ahead.empty()) {
        Reading::Ahead& ahead = reading->ahead.front();
        // The numbers asked for are the end of the window and what was read ahead of it.
        const bool covered = ahead.first == reading->windowEnd() && wanted.first >= reading->windowFirst &&
                             wanted.first <= ahead.first &&
                             wanted.first + wanted.count <= ahead.first + ahead.count;
        if (covered && !ahead.answer) {
            ahead.awaited = wanted;
            return;
        }
        if (covered) return joinAhead(reading, wanted.first);
        reading->ahead.clear();
    }
    const RecordLayout& layout = *reading->layout;
    const std::size_t count =
        std::min(std::max(wanted.count, READ_WINDOW_BYTES / 8), layout.numbers - wanted.first);
    std::string().swap(reading->window);  // the decoder reads none of it again
    readPart(reading, layout.numbersAt + wanted.first * 8, count * 8,
             [this, reading, first = wanted.first](std::string numbers) {
                 reading->window = std::move(numbers);
                 reading->windowFirst = first;
                 reading->decoder->giveNumbers(first, reading->window);
                 readAhead(reading);
                 if (!reading->slicing) decodeSlices(reading);
             });
}

void IndexedDrawingStore::readAhead(const std::shared_ptr<Reading>& reading) {
    const RecordLayout& layout = *reading->layout;
    while (reading->ahead.size() < READ_AHEAD_WINDOWS) {
        const std::size_t first = reading->ahead.empty()
                                      ? reading->windowEnd()
                                      : reading->ahead.back().first + reading->ahead.back().count;
        if (first >= layout.numbers) return;
        const std::size_t count = std::min(READ_WINDOW_BYTES / 8, layout.numbers - first);
        const int id = ++reading->aheads;
        reading->ahead.push_back(Reading::Ahead{first, count, id, std::nullopt, std::nullopt});
        reading->value->read(layout.numbersAt + first * 8, count * 8, [this, reading, id](DbRead part) {
            const auto it = std::find_if(reading->ahead.begin(), reading->ahead.end(),
                                         [id](const Reading::Ahead& a) { return a.id == id; });
            if (it == reading->ahead.end()) return;  // no longer wanted
            // Its answer is taken, as any read's (a failed one makes the read start again), only once the
            // decoder asks for its numbers.
            it->answer = std::move(part);
            if (it != reading->ahead.begin() || !it->awaited) return;
            joinAhead(reading, it->awaited->first);
        });
    }
}

void IndexedDrawingStore::joinAhead(const std::shared_ptr<Reading>& reading, std::size_t first) {
    Reading::Ahead ahead = std::move(reading->ahead.front());
    reading->ahead.pop_front();
    std::optional<std::string> bytes = takePart(reading, ahead.count * 8, std::move(*ahead.answer));
    if (!bytes) return;
    // The shape that runs past the window's end begins the next one.
    std::string window;
    window.reserve((reading->windowEnd() - first) * 8 + bytes->size());
    window.append(reading->window, (first - reading->windowFirst) * 8);
    std::string().swap(reading->window);
    window.append(*bytes);
    std::string().swap(*bytes);
    reading->window = std::move(window);
    reading->windowFirst = first;
    reading->decoder->giveNumbers(first, reading->window);
    readAhead(reading);
    if (!reading->slicing) decodeSlices(reading);
}

void IndexedDrawingStore::settleRead(
    std::shared_ptr<DbConnection> connection, std::optional<DecodedDrawing> decoded, const std::string& tag,
    const std::function<void(std::optional<DrawingRecord>, bool protect)>& deliver) {
    if (!decoded) {
        tooLarge_ = true;
        deliver(std::nullopt, true);
        return;
    }
    if (decoded->complete()) {
        deliver(std::move(decoded->record), false);
        return;
    }
    // Damaged: what could be read is shown, and the record stays as it is until the drawing changes, so a
    // start that only looks never stores less than the record held. Before anything can replace it, it is
    // kept aside byte for byte, once: a later start that finds the same record finds its copy too. If the
    // copy fails, nothing may replace the record.
    KeptAside kept{decoded->record.has_value(), decoded->skippedShapes, decoded->cut, decoded->mended, {}};
    auto record = std::make_shared<std::optional<DrawingRecord>>(std::move(decoded->record));
    connection->keys(
        SESSION_STORE, std::string(KEPT_ASIDE_PREFIX),
        [this, connection, kept, record, tag, deliver](std::optional<std::vector<std::string>> keys) mutable {
            if (keys) {
                for (const std::string& key : *keys) {
                    if (keptCopyTag(key) != tag) continue;
                    kept.copyKey = key;
                    if (onKeptAside) onKeptAside(kept);
                    deliver(std::move(*record), false);
                    return;
                }
            }
            keepAside(
                *connection, kept, [deliver, record](bool copied) { deliver(std::move(*record), !copied); },
                tag);
        });
}

}  // namespace korvel
