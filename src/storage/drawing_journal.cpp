/*
 * Tracks the changes made to a drawing since its last successful save, and rebuilds the drawing
 * from a saved record plus those changes. Edits append entries to one list; a save puts a mark
 * among them, and once it succeeds the entries before the mark are dropped. The stored form is a
 * line of JSON with the kinds and counts, then one drawing record with the shapes in entry order,
 * so both halves must agree exactly. Replay looks up the mark that carries the record's save id
 * and applies what follows it.
 */
#include "storage/drawing_journal.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "storage/drawing_record.h"
#include "util/json_document.h"

namespace korvel {

using Kind = JournalEntry::Kind;

// ---- the live journal ----

void DrawingJournal::startFrom(std::string saveId, std::vector<JournalEntry> unsaved) {
    // The list begins with the mark of the save it builds on. The code below relies on that first
    // entry: the undo methods look at the back of the list without checking for an empty one, and
    // written() starts its search after it. Marks among the unsaved entries are left out, so their
    // changes all count as made after saveId.
    entries_.clear();
    entries_.push_back({Kind::Saved, std::move(saveId), {}, {}});
    for (JournalEntry& e : unsaved) {
        if (!e.isMark()) entries_.push_back(std::move(e));
    }
}

void DrawingJournal::committed(std::span<const Shape> shapes) {
    if (shapes.empty()) return;
    JournalEntry e{Kind::Add, {}, {}, {}};
    e.shapes.assign(shapes.begin(), shapes.end());
    entries_.push_back(std::move(e));
}

// An undo takes back the newest change still in force. When that change is the journal's last entry
// (no write has started since), the entry goes, and the journal only ever holds what is in force.
void DrawingJournal::undidCommit(std::span<const std::string> ids) {
    // With entries [Saved a, Add x], undoing x leaves [Saved a]. With [Saved a, Add x, Saved b]
    // the last entry is a mark, and the write of b may already contain x, so a Remove has to
    // follow the mark. The ids must match in number and order for the entry to be popped.
    const JournalEntry& last = entries_.back();
    if (last.kind == Kind::Add && last.shapes.size() == ids.size() &&
        std::equal(ids.begin(), ids.end(), last.shapes.begin(),
                   [](const std::string& id, const Shape& s) { return id == s.id; })) {
        entries_.pop_back();
        return;
    }
    entries_.push_back({Kind::Remove, {}, {}, std::vector<std::string>(ids.begin(), ids.end())});
}

void DrawingJournal::cleared() {
    entries_.push_back({Kind::Clear, {}, {}, {}});
}

void DrawingJournal::undidClear(std::span<const Shape> shapes) {
    // A Clear that is still last is cancelled by dropping it. Once a write has begun after it,
    // that save may hold the empty drawing, so the entry must carry the full list of shapes to
    // bring back.
    if (entries_.back().kind == Kind::Clear) {
        entries_.pop_back();
        return;
    }
    JournalEntry e{Kind::Restore, {}, {}, {}};
    e.shapes.assign(shapes.begin(), shapes.end());
    entries_.push_back(std::move(e));
}

void DrawingJournal::replaced(std::span<const std::string> ids, std::span<const Shape> shapes,
                              std::size_t at) {
    // Either side may be empty on its own: no ids makes this an insertion at that place, no shapes
    // a removal. Only when both are empty is there nothing to record.
    if (ids.empty() && shapes.empty()) return;
    JournalEntry e{Kind::Replace, {}, {}, std::vector<std::string>(ids.begin(), ids.end()), at};
    e.shapes.assign(shapes.begin(), shapes.end());
    entries_.push_back(std::move(e));
}

void DrawingJournal::styled() {
    // The entry says only that colours changed; their values are taken from the scene when the
    // journal is encoded. A run of style changes therefore needs one entry, but a change after a
    // mark needs its own, or a replay from that mark would miss it.
    if (entries_.back().kind != Kind::Style) entries_.push_back({Kind::Style, {}, {}, {}});
}

void DrawingJournal::writing(std::string saveId) {
    // The mark's position divides the changes the save contains from those made later, so it
    // belongs in the list before any change that the save does not include.
    entries_.push_back({Kind::Saved, std::move(saveId), {}, {}});
}

void DrawingJournal::written(const std::string& saveId, bool ok) {
    // The search skips the first entry, which is the base and not a write in progress. Given
    // [Saved a, Add x, Saved b, Add y], success of b leaves [Saved b, Add y], and b becomes the
    // new base. Failure leaves [Saved a, Add x, Add y], so x is still waiting for a save.
    auto mark = std::find_if(entries_.begin() + 1, entries_.end(), [&](const JournalEntry& e) {
        return e.kind == Kind::Saved && e.token == saveId;
    });
    if (mark == entries_.end()) return;  // the journal started afresh since
    if (ok) {
        entries_.erase(entries_.begin(), mark);
    } else {
        entries_.erase(mark);
    }
}

bool DrawingJournal::pending() const {
    // Changes covered by a write in progress still count, since they stay in the list until
    // written() reports success.
    return std::any_of(entries_.begin(), entries_.end(), [](const JournalEntry& e) { return !e.isMark(); });
}

// ---- replay ----

std::size_t journalResumesAt(std::span<const JournalEntry> entries,
                             const std::optional<std::string>& saveId) {
    const std::string_view id = saveId ? std::string_view(*saveId) : std::string_view();
    // Searched from the end, so that if a token occurs twice the later mark wins and fewer changes
    // are played again.
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].kind == Kind::Saved && entries[i].token == id) return i + 1;
    }
    if (!saveId) return 0;  // no record to build on: everything the journal adds comes back
    // The record's save is not among the marks. A Joins entry gives the place to resume from
    // instead; without one, nothing is played, because there is no telling which changes the
    // record already has.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == Kind::Joins) return i + 1;
    }
    return entries.size();
}

void playJournal(std::vector<Shape>& shapes, std::span<const JournalEntry> entries) {
    // Kept in step with the ids in shapes through every case below. It lets an Add skip a shape
    // that is already there, so playing a change the record already contains does not double it.
    std::unordered_set<std::string> ids;
    for (const Shape& s : shapes) ids.insert(s.id);
    for (const JournalEntry& e : entries) {
        switch (e.kind) {
            case Kind::Add:
                for (const Shape& s : e.shapes) {
                    if (ids.insert(s.id).second) shapes.push_back(s);
                }
                break;
            case Kind::Remove: {
                const std::unordered_set<std::string> gone(e.ids.begin(), e.ids.end());
                std::erase_if(shapes, [&](const Shape& s) { return gone.contains(s.id); });
                // Forgetting the ids lets a later Add bring the same shape back.
                for (const std::string& id : e.ids) ids.erase(id);
                break;
            }
            case Kind::Clear:
                shapes.clear();
                ids.clear();
                break;
            case Kind::Restore:
                shapes = e.shapes;
                ids.clear();
                for (const Shape& s : shapes) ids.insert(s.id);
                break;
            case Kind::Replace: {
                // The old shapes and their ids go first, so a replacement may reuse the id of a
                // shape it replaces. The place counts positions in what remains: with A B C D,
                // replacing B and C by a new B at 1 gives A B D. A place past the end is clamped,
                // which appends.
                const std::unordered_set<std::string> gone(e.ids.begin(), e.ids.end());
                std::erase_if(shapes, [&](const Shape& s) { return gone.contains(s.id); });
                for (const std::string& id : e.ids) ids.erase(id);
                std::vector<Shape> put;
                for (const Shape& s : e.shapes) {
                    if (ids.insert(s.id).second) put.push_back(s);
                }
                shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(std::min(e.at, shapes.size())),
                              std::make_move_iterator(put.begin()), std::make_move_iterator(put.end()));
                break;
            }
            default:
                break;
        }
    }
}

std::vector<JournalEntry> replayJournal(const StoredJournal& journal, std::optional<DrawingRecord>& record) {
    std::optional<std::string> saveId;
    if (record) saveId = record->saveId;
    const std::size_t from = journalResumesAt(journal.entries, saveId);
    std::vector<JournalEntry> played;
    for (std::size_t i = from; i < journal.entries.size(); ++i) {
        if (!journal.entries[i].isMark()) played.push_back(journal.entries[i]);
    }
    if (played.empty()) return played;
    if (!record) record.emplace();
    playJournal(record->shapes, played);
    // Colours are taken over only if a Style entry was played; otherwise the record's own stand,
    // even though the journal stores the scene's colours each time. A colour the journal lacks
    // also leaves the record's value alone.
    if (std::any_of(played.begin(), played.end(),
                    [](const JournalEntry& e) { return e.kind == Kind::Style; })) {
        if (!journal.palette.empty()) record->palette = journal.palette;
        if (journal.activeInk) record->activeInk = journal.activeInk;
        if (journal.background) record->background = journal.background;
    }
    return played;
}

// ---- the stored form ----
//
// One line of JSON naming the entries, then, after the line's end, the shapes of every Add, Restore and
// Replace entry in order (and the palette, active ink and background of the scene) as one drawing record:
//   {"journal":1,"entries":[["saved","<id>"],["joins"],["add",2],["remove",["<id>",…]],["clear"],
//                            ["restore",5],["style"],["replace",["<id>",…],3,12]]}
// (Replace came later; journals written before it read as they always did.)

namespace {

constexpr int kJournalFormat = 1;

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Saved:
            return "saved";
        case Kind::Joins:
            return "joins";
        case Kind::Add:
            return "add";
        case Kind::Remove:
            return "remove";
        case Kind::Clear:
            return "clear";
        case Kind::Restore:
            return "restore";
        case Kind::Style:
            return "style";
        case Kind::Replace:
            return "replace";
    }
    return "";
}

std::optional<Kind> kindNamed(std::string_view name) {
    // Names are compared through kindName, so each spelling is kept in one place. A new kind must
    // be added to this list as well, or journals that contain it are rejected on reading.
    for (Kind k : {Kind::Saved, Kind::Joins, Kind::Add, Kind::Remove, Kind::Clear, Kind::Restore, Kind::Style,
                   Kind::Replace}) {
        if (name == kindName(k)) return k;
    }
    return std::nullopt;
}

// A whole number written by encodeJournal: digits only (numbers are parsed as text).
template <typename N>
std::optional<N> whole(const JsonNode& v) {
    // The parser is told to deliver numbers as strings, hence the string check. Requiring the
    // parse to reach the end refuses 1.5 and 2e3, and a value too large for N fails through the
    // error code.
    if (!v.IsString()) return std::nullopt;
    N n = 0;
    const char* end = v.GetString() + v.GetStringLength();
    const auto r = std::from_chars(v.GetString(), end, n);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return n;
}

std::optional<std::size_t> count(const JsonNode& v) {
    return whole<std::size_t>(v);
}

void writeIds(rapidjson::Writer<rapidjson::StringBuffer>& w, const std::vector<std::string>& ids) {
    w.StartArray();
    for (const std::string& id : ids) w.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
    w.EndArray();
}

bool readIds(const JsonNode& v, std::vector<std::string>& ids) {
    if (!v.IsArray()) return false;
    for (const JsonNode& id : v.GetArray()) {
        if (!id.IsString()) return false;
        ids.emplace_back(id.GetString(), id.GetStringLength());
    }
    return true;
}

// Hands the next `v` (a count) of `shapes` to `into`; false when there are not that many left.
bool takeShapes(const JsonNode& v, std::vector<Shape>& shapes, std::size_t& next, std::vector<Shape>& into) {
    const std::optional<std::size_t> n = count(v);
    // next never exceeds the size, so the subtraction cannot wrap, whereas next + *n could for a
    // huge count. With 5 shapes and next at 3, a count of 2 passes and 3 fails.
    if (!n || *n > shapes.size() - next) return false;
    into.assign(std::make_move_iterator(shapes.begin() + static_cast<std::ptrdiff_t>(next)),
                std::make_move_iterator(shapes.begin() + static_cast<std::ptrdiff_t>(next + *n)));
    next += *n;
    return true;
}

}  // namespace

namespace {

// The scene's size and colours, with no shapes.
Scene coloursOf(const Scene& scene) {
    // The scene's own shapes stay out: the record may hold only the entries' shapes, or
    // decodeJournal would find some left over and refuse the journal.
    Scene out;
    out.width = scene.width;
    out.height = scene.height;
    out.background = scene.background;
    out.palette = scene.palette;
    out.activeInk = scene.activeInk;
    return out;
}

bool carriesShapes(const JournalEntry& e) {
    return e.kind == Kind::Add || e.kind == Kind::Restore || e.kind == Kind::Replace;
}

// The stored form of the entries, `shapes` holding the shapes of every entry that carries any, in order.
std::string encodeGathered(std::span<const JournalEntry> entries, const Scene& shapes,
                           std::uint64_t written) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> w(text);
    w.StartObject();
    w.Key("journal");
    w.Int(kJournalFormat);
    // Readers that do not know it pass it by.
    if (written > 0) {
        w.Key("written");
        w.Uint64(written);
    }
    w.Key("entries");
    w.StartArray();
    for (const JournalEntry& e : entries) {
        w.StartArray();
        // The name comes first in each entry, and the values after it must match in number and
        // order what decodeJournal expects for that kind.
        w.String(kindName(e.kind));
        switch (e.kind) {
            case Kind::Saved:
                w.String(e.token.data(), static_cast<rapidjson::SizeType>(e.token.size()));
                break;
            case Kind::Add:
            case Kind::Restore:
                w.Uint64(e.shapes.size());
                break;
            case Kind::Remove:
                writeIds(w, e.ids);
                break;
            case Kind::Replace:
                writeIds(w, e.ids);
                w.Uint64(e.shapes.size());
                w.Uint64(e.at);
                break;
            default:
                break;
        }
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();
    std::string out(text.GetString(), text.GetSize());  // the writer escapes control characters: one line
    out += '\n';
    out += encodeDrawing(shapes);
    return out;
}

}  // namespace

std::string encodeJournal(std::span<const JournalEntry> entries, const Scene& scene, std::uint64_t written) {
    Scene shapes = coloursOf(scene);
    for (const JournalEntry& e : entries) {
        if (carriesShapes(e)) shapes.shapes.insert(shapes.shapes.end(), e.shapes.begin(), e.shapes.end());
    }
    return encodeGathered(entries, shapes, written);
}

std::string DrawingJournal::encode(const Scene& scene, std::uint64_t written) {
    // The shapes are lent to the scene that is encoded and given back whatever happens; the entries keep
    // their counts meanwhile (moved-from shapes in their places).
    Scene shapes = coloursOf(scene);
    std::size_t count = 0;
    for (const JournalEntry& e : entries_) {
        if (carriesShapes(e)) count += e.shapes.size();
    }
    shapes.shapes.reserve(count);  // no move below can throw
    for (JournalEntry& e : entries_) {
        if (!carriesShapes(e)) continue;
        for (Shape& s : e.shapes) shapes.shapes.push_back(std::move(s));
    }
    auto giveBack = [&] {
        // Walks the entries in the same order as the lending loop, so each shape returns to the
        // slot it came from.
        std::size_t next = 0;
        for (JournalEntry& e : entries_) {
            if (!carriesShapes(e)) continue;
            for (Shape& s : e.shapes) s = std::move(shapes.shapes[next++]);
        }
    };
    std::string out;
    try {
        out = encodeGathered(entries_, shapes, written);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
    return out;
}

std::optional<StoredJournal> decodeJournal(std::string_view bytes) {
    const std::size_t eol = bytes.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    JsonDocument doc;
    const std::string line(bytes.substr(0, eol));
    // Numbers as text keep large values exact and let whole() check their form. Iterative parsing
    // keeps deeply nested input from using up the call stack.
    constexpr unsigned flags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
    if (doc.Parse<flags>(line.data(), line.size()).HasParseError() || !doc.IsObject()) return std::nullopt;
    if (!doc.HasMember("journal") || count(doc["journal"]) != std::optional<std::size_t>(kJournalFormat))
        return std::nullopt;
    if (!doc.HasMember("entries") || !doc["entries"].IsArray()) return std::nullopt;
    std::uint64_t written = 0;
    if (doc.HasMember("written")) {
        // A time: more than a count can hold where sizes are 32 bits.
        const std::optional<std::uint64_t> at = whole<std::uint64_t>(doc["written"]);
        if (!at) return std::nullopt;
        written = *at;
    }
    const JsonNode& list = doc["entries"];

    DecodedDrawing drawn = decodeDrawing(bytes.substr(eol + 1));
    // A partly readable record is refused outright: shapes are dealt out by count alone, so one
    // lost shape would shift all later ones into the wrong entries.
    if (!drawn.complete()) return std::nullopt;
    std::vector<Shape>& shapes = drawn.record->shapes;
    std::size_t next = 0;  // the next of `shapes` to hand to an entry

    StoredJournal out;
    for (const JsonNode& v : list.GetArray()) {
        if (!v.IsArray() || v.Empty() || !v[0].IsString()) return std::nullopt;
        const std::optional<Kind> kind = kindNamed({v[0].GetString(), v[0].GetStringLength()});
        if (!kind) return std::nullopt;
        JournalEntry e{*kind, {}, {}, {}};
        switch (*kind) {
            case Kind::Saved:
                if (v.Size() != 2 || !v[1].IsString()) return std::nullopt;
                e.token.assign(v[1].GetString(), v[1].GetStringLength());
                break;
            case Kind::Add:
            case Kind::Restore:
                if (v.Size() != 2 || !takeShapes(v[1], shapes, next, e.shapes)) return std::nullopt;
                break;
            case Kind::Remove:
                if (v.Size() != 2 || !readIds(v[1], e.ids)) return std::nullopt;
                break;
            case Kind::Replace: {
                if (v.Size() != 4 || !readIds(v[1], e.ids) || !takeShapes(v[2], shapes, next, e.shapes))
                    return std::nullopt;
                const std::optional<std::size_t> place = count(v[3]);
                if (!place) return std::nullopt;
                e.at = *place;
                break;
            }
            default:
                if (v.Size() != 1) return std::nullopt;
                break;
        }
        out.entries.push_back(std::move(e));
    }
    // Leftover shapes mean the line and the record disagree, so the journal is refused.
    if (next != shapes.size()) return std::nullopt;
    if (drawn.record->palette) out.palette = std::move(*drawn.record->palette);
    out.activeInk = drawn.record->activeInk;
    out.background = drawn.record->background;
    out.written = written;
    return out;
}

std::optional<StoredJournal> laterJournal(std::optional<StoredJournal> first,
                                          std::optional<StoredJournal> second) {
    // On equal times the first is kept. A journal stored without a time reads as 0 and so loses to
    // one that has a time.
    if (second && (!first || second->written > first->written)) return second;
    return first;
}

}  // namespace korvel
