#pragma once
// The stored form of a drawing: a record holding every field of the scene under its name (version, width,
// height, background, palette, activeInk, shapes with path, style, variableWidth, gradient and meta) as a
// JSON header, with the long lists of coordinates in a binary block beside it; and its reader, which also
// takes the whole record as plain JSON text and keeps whatever part of a damaged record can be read.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "core/session.h"

namespace korvel {

// The record of the scene in its stored form (bytes); a non-empty `saveId` is written as the record's
// `saveId` field.
std::string encodeDrawing(const Scene& scene, std::string_view saveId = {});

// Builds the stored form of a scene a slice at a time, so that the record of a large drawing is made
// without one long pause. The scene may change between slices: what was encoded of shapes that have gone
// or moved since is encoded again, so the record always holds the scene as it is when it is finished.
class DrawingEncoder {
  public:
    DrawingEncoder();
    ~DrawingEncoder();
    DrawingEncoder(const DrawingEncoder&) = delete;
    DrawingEncoder& operator=(const DrawingEncoder&) = delete;

    // Encodes shapes after those encoded already until about `budget` coordinates are written (at least
    // one shape); true when every shape of the scene is encoded.
    bool advance(const Scene& scene, std::size_t budget);
    // The record of the scene as it is now (what remains is encoded first), the same bytes as
    // encodeDrawing. The encoder is empty afterwards.
    std::string finish(const Scene& scene, std::string_view saveId = {});
    void reset();
    // How many of the scene's first shapes are encoded (as of the last slice).
    std::size_t encodedShapes() const;

    // From now until the next finish, each slice's bytes are handed on as they are made instead of kept:
    // `part` receives the new numbers (as stored) and the new shapes' JSON, with the index of the first
    // shape they hold; `cut` learns that what was handed on must be cut back to the first `shapes` shapes,
    // `geometryBytes` of numbers and `jsonBytes` of JSON (counted from the start of each).
    struct HandOver {
        std::function<void(std::string_view geometry, std::string_view json, std::size_t firstShape)> part;
        std::function<void(std::size_t shapes, std::size_t geometryBytes, std::size_t jsonBytes)> cut;
    };
    void handOver(HandOver to);
    // The record's bytes around what was handed on: the record is `prelude`, the numbers handed on, `head`,
    // the JSON handed on, `tail`. The encoder is empty afterwards and hands on the next record's bytes too
    // (reset makes it keep them again).
    struct Frame {
        std::string prelude;
        std::string head;
        std::string tail;
    };
    Frame finishHandedOver(const Scene& scene, std::string_view saveId = {});

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The version of the record this build writes; older records are read as they always were.
inline constexpr int RECORD_VERSION = 1;

struct DecodedDrawing {
    // Absent when the text is not a JSON object at all.
    std::optional<DrawingRecord> record;
    bool shapesListed = false;      // the record holds a `shapes` list
    std::size_t skippedShapes = 0;  // shapes that could not be read
    // The record was cut short or damaged past repair at some point: everything before it was read, and
    // how many shapes were lost after it is not known.
    bool cut = false;
    // The damage came after the whole list of shapes (say, only the closing bracket is lost): every shape
    // was read, but the stored bytes are not what the reader gives back.
    bool mended = false;
    // The bytes read were damaged before they reached the reader (a copy carried in a file whose checks
    // failed): whatever was read may hold wrong values.
    bool altered = false;
    // The record's `version` (absent when it names none, or nothing of it could be read).
    std::optional<double> version;
    // The record is in a stored form of a later format than this build writes, which it cannot read.
    bool laterFormat = false;
    // Everything that was stored came back: nothing to keep aside before the next save replaces it.
    bool complete() const {
        return record && shapesListed && skippedShapes == 0 && !cut && !mended && !altered;
    }
    // Written by a build newer than this one, which may have stored what this one cannot read.
    bool newer() const { return laterFormat || (version && *version > RECORD_VERSION); }
};

// Reads the stored form, or the record as plain JSON text; of a damaged record, every whole shape before
// the damage and every readable shape after damage that leaves the text readable.
DecodedDrawing decodeDrawing(std::string_view bytes);
// The same, reading the record's whole text in one parse: the reader that mends damage, which decodeDrawing
// and DrawingDecoder fall back to when a record does not read plainly shape by shape.
DecodedDrawing decodeDrawingAtOnce(std::string_view bytes);

// Where a record in the stored form keeps its parts: `numbers` numbers of 8 bytes from `numbersAt`, then its
// JSON text from `jsonAt` to the end. Found from the record's first RECORD_PRELUDE_BYTES and its size; none
// when the record is in another form (plain JSON text, another format, damaged), which is read whole.
struct RecordLayout {
    std::size_t numbersAt = 0;
    std::size_t numbers = 0;
    std::size_t jsonAt = 0;
    bool checked = false;  // each part of the record carries its check
    bool mended = false;   // the prelude was damaged, and is read as it was written
};
inline constexpr std::size_t RECORD_PRELUDE_BYTES = 16;
std::optional<RecordLayout> recordLayout(std::string_view prelude, std::size_t size);
// Whether the bytes start as a record in the stored form does, of any format.
bool inStoredForm(std::string_view bytes);

// Reads a record as decodeDrawing does, a slice at a time, so that a large drawing is read without one
// long pause. The bytes must stay alive and unchanged until the decoder is done.
class DrawingDecoder {
  public:
    explicit DrawingDecoder(std::string_view bytes);
    // A record in the stored form (see recordLayout) read with its JSON text alone: its `numbers` numbers
    // are given a window at a time, as its shapes ask for them (wanted, giveNumbers), so they never need to
    // be in memory all at once.
    DrawingDecoder(std::string_view json, const RecordLayout& layout);
    ~DrawingDecoder();
    DrawingDecoder(const DrawingDecoder&) = delete;
    DrawingDecoder& operator=(const DrawingDecoder&) = delete;

    // Reads shapes until about `budget` bytes of the record are read (at least one shape); true when the
    // whole record is read. A damaged record is read at once, by the first slice that meets the damage.
    bool advance(std::size_t budget);
    // What was read; what remains is read first (for a decoder given its numbers a window at a time, only
    // once advance has returned true).
    DecodedDrawing take();

    // What a decoder given its numbers a window at a time waits for, once advance stops before its budget:
    // the numbers from `first` on, at least `count` of them; or, `whole`, the whole record, which it cannot
    // read shape by shape (damaged, or laid out unlike the records written here): read it with another
    // decoder or decodeDrawingAtOnce. None while it can go on.
    struct Wanted {
        bool whole = false;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::optional<Wanted> wanted() const;
    // The numbers from `first` on, as stored (8 bytes each): they must stay alive and unchanged until the
    // next window is given or the decoder is done. Numbers before them are not asked for again.
    void giveNumbers(std::size_t first, std::string_view bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace korvel
