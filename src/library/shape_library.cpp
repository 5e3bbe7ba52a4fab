#include "library/shape_library.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <span>
#include <unordered_set>
#include <utility>

#include "core/uid.h"
#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "library/glyph_bound.h"
#include "library/svg_import.h"
#include "library/svg_path.h"
#include "storage/record_json.h"
#include "util/ascii_case.h"
#include "util/json_document.h"

namespace korvel {

namespace {

// A glyph whose box is smaller than this on both sides has no extent to scale up.
constexpr double kMinExtent = 1e-6;

// The white space trimmed from names, as UTF-8: ASCII white space, the Unicode space separators, the line
// and paragraph separators and the byte-order mark.
constexpr std::string_view kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u00a0", "\u1680", "\u2000",
    "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
    "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff",
};

size_t leadingSpace(std::string_view s) {
    for (std::string_view w : kWhiteSpace) {
        if (s.starts_with(w)) return w.size();
    }
    return 0;
}

size_t trailingSpace(std::string_view s) {
    for (std::string_view w : kWhiteSpace) {
        if (s.ends_with(w)) return w.size();
    }
    return 0;
}

bool finitePath(const PathData& path) {
    const std::span<const Point> points = path.segments.points();
    return std::all_of(points.begin(), points.end(), finitePoint);
}

PathData polygon(std::initializer_list<Point> corners) {
    PathData out;
    for (const Point& p : corners)
        out.segments.push_back(out.segments.empty() ? PathSegment::M(p) : PathSegment::L(p));
    out.segments.push_back(PathSegment::Z());
    return out;
}

// The built-in set: circle, square, triangle, diamond and star, filled, with fresh item ids.
ShapeSet builtinSet(Randomness& random, double nowMs) {
    const PathData outlines[] = {
        circlePath({0, 0}, 50),
        polygon({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}),
        polygon({{0, -55}, {48, 40}, {-48, 40}}),
        polygon({{0, -50}, {40, 0}, {0, 50}, {-40, 0}}),
        starPath(50, 20, 5),
    };
    ShapeSet set{BUILTIN_SET_ID, BUILTIN_SET_NAME, true, {}};
    for (const PathData& outline : outlines) {
        ShapeItem item;
        item.id = uid(random, nowMs);
        if (std::optional<NormalizedGlyph> g = normalizeGlyph(outline)) {
            item.path = std::move(g->path);
            item.w = g->w;
            item.h = g->h;
        } else {
            item.path = outline;  // w and h stay 1
        }
        set.items.push_back(std::move(item));
    }
    return set;
}

// ---- the stored form: JSON text of the list of user sets ----

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Through the one writer of record numbers. Sets only ever hold finite numbers (normalizeGlyph refuses the
// others, and so does the reader of stored sets): one that was not would be written as null.
void writeNumber(JsonWriter& w, double v) {
    char text[record_json::kNumberRoom];
    const char* end = record_json::writeNumber(text, v);
    w.RawValue(text, static_cast<size_t>(end - text), rapidjson::kNumberType);
}

void writeText(JsonWriter& w, std::string_view s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void writePoint(JsonWriter& w, const char* name, const Point& p) {
    w.Key(name);
    w.StartObject();
    w.Key("x");
    writeNumber(w, p.x);
    w.Key("y");
    writeNumber(w, p.y);
    w.EndObject();
}

void writeSegments(JsonWriter& w, const PathData& path) {
    w.StartArray();
    for (const PathSegment& s : path.segments) {
        w.StartObject();
        w.Key("t");
        const char tag = static_cast<char>(s.t);
        w.String(&tag, 1);
        switch (s.t) {
            case SegmentType::M:
            case SegmentType::L:
                writePoint(w, "p", s.p);
                break;
            case SegmentType::Q:
                writePoint(w, "c", s.c());
                writePoint(w, "p", s.p);
                break;
            case SegmentType::C:
                writePoint(w, "c1", s.c1);
                writePoint(w, "c2", s.c2);
                writePoint(w, "p", s.p);
                break;
            case SegmentType::Z:
                break;
        }
        w.EndObject();
    }
    w.EndArray();
}

void writeItem(JsonWriter& w, const ShapeItem& item) {
    w.StartObject();
    w.Key("id");
    writeText(w, item.id);
    w.Key("path");
    w.StartObject();
    w.Key("segments");
    writeSegments(w, item.path);
    w.EndObject();
    w.Key("w");
    writeNumber(w, item.w);
    w.Key("h");
    writeNumber(w, item.h);
    if (item.stroke) {
        w.Key("stroke");
        w.Bool(*item.stroke);
    }
    if (item.fillRule) {
        w.Key("fillRule");
        writeText(w, fillRuleName(*item.fillRule));
    }
    w.EndObject();
}

// The bytes an item takes in the stored text, the comma before it included.
std::size_t storedBytes(const ShapeItem& item) {
    rapidjson::StringBuffer text;
    JsonWriter w(text);
    writeItem(w, item);
    return text.GetSize() + 1;
}

// Which bound stopped the glyphs that did not fit.
enum class Bound : std::uint8_t { None, Set, Library };

struct Fit {
    std::size_t count = 0;  // of the glyphs, from the first, that fit
    Bound stopped = Bound::None;
};

// How many of `items`, from the first, fit in a set now taking `setBytes` of a library taking
// `libraryBytes`, within MAX_SET_STORED_BYTES and MAX_LIBRARY_STORED_BYTES.
Fit fitWithin(const std::vector<ShapeItem>& items, std::size_t setBytes, std::size_t libraryBytes) {
    Fit fit;
    for (const ShapeItem& item : items) {
        const std::size_t n = storedBytes(item);
        if (libraryBytes + n > MAX_LIBRARY_STORED_BYTES) {
            fit.stopped = Bound::Library;
            break;
        }
        if (setBytes + n > MAX_SET_STORED_BYTES) {
            fit.stopped = Bound::Set;
            break;
        }
        setBytes += n;
        libraryBytes += n;
        ++fit.count;
    }
    return fit;
}

// "Imported the first 12 shapes — a shape set holds at most 4 MB", and the like.
std::string firstShapesNote(std::string_view verb, std::size_t count, Bound stopped) {
    return std::string(verb) + " the first " + std::to_string(count) + (count == 1 ? " shape" : " shapes") +
           std::string(stopped == Bound::Library ? LIBRARY_FULL_REASON : SET_FULL_REASON);
}

// The user sets (the built-in one is never stored), in list order.
std::string encodeSets(const std::vector<ShapeSet>& sets) {
    rapidjson::StringBuffer text;
    JsonWriter w(text);
    w.StartArray();
    for (const ShapeSet& set : sets) {
        if (set.builtin) continue;
        w.StartObject();
        w.Key("id");
        writeText(w, set.id);
        w.Key("name");
        writeText(w, set.name);
        w.Key("builtin");
        w.Bool(false);
        w.Key("items");
        w.StartArray();
        for (const ShapeItem& item : set.items) writeItem(w, item);
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    return {text.GetString(), text.GetSize()};
}

using record_json::Damaged;
using record_json::member;

// An item read whole, or none: a damaged path, a missing or non-finite number or an unknown fill rule
// loses the item, never the set.
std::optional<ShapeItem> readItem(const JsonNode& v, const std::function<std::string()>& freshId) {
    if (!v.IsObject()) return std::nullopt;
    ShapeItem item;
    try {
        const JsonNode* path = member(v, "path");
        record_json::readSegments(path ? member(*path, "segments") : nullptr, item.path);
        item.w = record_json::number(member(v, "w"));
        item.h = record_json::number(member(v, "h"));
        if (const JsonNode* stroke = member(v, "stroke"); stroke && stroke->IsBool())
            item.stroke = stroke->GetBool();
        if (const JsonNode* rule = member(v, "fillRule"); rule && !rule->IsNull()) {
            item.fillRule = parseFillRule(record_json::text(rule));
            if (!item.fillRule) return std::nullopt;
        }
    } catch (const Damaged&) {
        return std::nullopt;
    }
    // A glyph stored before glyphs were bounded is thinned as a new one would be.
    if (item.path.segments.size() > MAX_GLYPH_SEGMENTS) item.path = boundGlyphPath(item.path);
    const JsonNode* id = member(v, "id");
    item.id = id && id->IsString() ? std::string(id->GetString(), id->GetStringLength()) : freshId();
    return item;
}

// The sets of a stored list, or none when the text is not a list. Entries that are not sets with a list
// of items are left out. A set keeps its id unless it has none or another set took it first (the
// built-in set included): a set that cannot be told apart by its id could never be renamed or deleted.
std::optional<std::vector<ShapeSet>> decodeSets(std::string_view bytes,
                                                const std::function<std::string()>& freshId) {
    JsonDocument doc;
    if (!record_json::parse(bytes, doc)) {
        // A number too large for a double fails the whole text; as null it fails only its item.
        const std::optional<std::string> scrubbed = record_json::withoutHugeNumbers(bytes);
        if (!scrubbed || !record_json::parse(*scrubbed, doc)) return std::nullopt;
    }
    if (!doc.IsArray()) return std::nullopt;
    std::vector<ShapeSet> out;
    if (doc.GetArray().Empty()) return out;
    std::unordered_set<std::string> taken{BUILTIN_SET_ID};
    for (const JsonNode& entry : doc.GetArray()) {
        const JsonNode* items = member(entry, "items");
        if (!items || !items->IsArray()) continue;
        ShapeSet set;
        if (const JsonNode* id = member(entry, "id"); id && id->IsString())
            set.id.assign(id->GetString(), id->GetStringLength());
        if (set.id.empty() || taken.contains(set.id)) set.id = freshId();
        taken.insert(set.id);
        const JsonNode* name = member(entry, "name");
        set.name = name && name->IsString() ? std::string(name->GetString(), name->GetStringLength())
                                            : IMPORTED_SET_NAME;
        for (const JsonNode& v : items->GetArray()) {
            if (std::optional<ShapeItem> item = readItem(v, freshId)) set.items.push_back(std::move(*item));
        }
        out.push_back(std::move(set));
    }
    // A list in which no entry is a set is not what this program writes.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::size_t storedSetBytes(const ShapeSet& set) {
    if (set.builtin) return 0;
    // The set's own fields and brackets, as encodeSets writes them, with room for escapes in its name.
    std::size_t total = 48 + set.id.size() + 2 * set.name.size();
    for (const ShapeItem& item : set.items) total += storedBytes(item);
    return total;
}

std::size_t storedLibraryBytes(const std::vector<ShapeSet>& sets) {
    std::size_t total = 2;
    for (const ShapeSet& set : sets) total += storedSetBytes(set);
    return total;
}

std::optional<NormalizedGlyph> normalizeGlyph(const PathData& original) {
    std::optional<PathData> thinned;
    if (original.segments.size() > MAX_GLYPH_SEGMENTS) thinned = boundGlyphPath(original);
    const PathData& path = thinned ? *thinned : original;
    const Bounds b = bbox(path);
    const double cw = b.maxX - b.minX;
    const double ch = b.maxY - b.minY;
    const double longest = std::max(cw, ch);
    if (!(longest >= kMinExtent) || !std::isfinite(longest)) return std::nullopt;
    const double cx = (b.minX + b.maxX) / 2;
    const double cy = (b.minY + b.maxY) / 2;
    const double scale = 1 / longest;
    NormalizedGlyph out{mapPath(path,
                                [&](const Point& p) {
                                    return Point{(p.x - cx) * scale, (p.y - cy) * scale};
                                }),
                        cw / longest, ch / longest};
    // Points that are not finite, or a box too wide to centre, leave nothing that can be drawn or stored.
    if (!finitePath(out.path) || !std::isfinite(out.w) || !std::isfinite(out.h)) return std::nullopt;
    return out;
}

std::string cleanName(std::string_view name) {
    for (std::string_view suffix : {std::string_view(".svg"), std::string_view(".svgz")}) {
        if (endsWithIgnoringCase(name, suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    while (size_t n = leadingSpace(name)) name.remove_prefix(n);
    while (size_t n = trailingSpace(name)) name.remove_suffix(n);
    return name.empty() ? std::string(IMPORTED_SET_NAME) : std::string(name);
}

ShapeLibrary::ShapeLibrary(KorvelDb& db, Scheduler& scheduler, Randomness& random, XmlParser& xml)
    : db_(db), scheduler_(scheduler), random_(random), xml_(xml) {
    sets_.push_back(builtinSet(random_, scheduler_.now()));
}

ShapeLibrary::~ShapeLibrary() {
    if (timer_) scheduler_.clearTimeout(*timer_);
}

std::vector<SelectOption> ShapeLibrary::list() const {
    std::vector<SelectOption> out;
    out.reserve(sets_.size());
    for (const ShapeSet& set : sets_)
        out.push_back({set.id, set.name + " \u00b7 " + std::to_string(set.items.size())});
    return out;
}

const ShapeSet* ShapeLibrary::get(std::string_view id) const {
    for (const ShapeSet& set : sets_) {
        if (set.id == id) return &set;
    }
    return nullptr;
}

ShapeSet* ShapeLibrary::find(std::string_view id) {
    return const_cast<ShapeSet*>(std::as_const(*this).get(id));
}

std::string ShapeLibrary::firstId() const {
    return sets_.empty() ? std::string() : sets_.front().id;
}

std::optional<std::string> ShapeLibrary::addFromSvg(std::string_view svgText, std::string_view name) {
    importNote_.clear();
    // A gzip stream read as text: its magic byte, then 0x8b as it stands or as a replacement character.
    if (svgText.starts_with("\x1f\x8b") || svgText.starts_with("\x1f\xEF\xBF\xBD")) {
        error(COMPRESSED_SVG_MESSAGE);
        return std::nullopt;
    }
    SvgGlyphs read;
    try {
        read = readSvgGlyphs(svgText, xml_);
    } catch (const SvgImportError& e) {
        error(*e.what() ? std::string_view(e.what()) : UNREADABLE_SVG_MESSAGE);
        return std::nullopt;
    } catch (...) {
        // Any other failure (memory, say) carries no text meant for the user.
        error(UNREADABLE_SVG_MESSAGE);
        return std::nullopt;
    }
    std::vector<ShapeItem> items;
    for (const GlyphSource& glyph : read.glyphs) {
        std::optional<NormalizedGlyph> g = normalizeGlyph(glyph.path);
        if (!g) continue;
        items.push_back({newId(), std::move(g->path), g->w, g->h, glyph.strokeOnly, glyph.fillRule});
    }
    if (items.empty()) {
        // Shapes past the walk's limits are not "no shapes".
        error(read.walkLimitReached ? SVG_TOO_COMPLEX_MESSAGE : NO_SHAPES_MESSAGE);
        return std::nullopt;
    }
    ShapeSet set{newId(), cleanName(name), false, {}};
    const Fit fit = fitWithin(items, storedSetBytes(set), storedLibraryBytes(sets_));
    if (fit.count == 0) {
        error(fit.stopped == Bound::Library ? LIBRARY_FULL_MESSAGE : SET_FULL_MESSAGE);
        return std::nullopt;
    }
    items.resize(fit.count);
    if (fit.stopped != Bound::None) {
        importNote_ = firstShapesNote("Imported", fit.count, fit.stopped);
    } else if (read.glyphLimitReached) {
        importNote_ = GLYPH_LIMIT_MESSAGE;
    } else if (read.walkLimitReached) {
        importNote_ = SVG_PARTLY_IMPORTED_MESSAGE;
    }
    set.items = std::move(items);
    sets_.push_back(std::move(set));
    std::string id = sets_.back().id;
    save();
    changed();
    return id;
}

std::optional<std::string> ShapeLibrary::captureFromShapes(std::span<const Shape> shapes,
                                                           std::optional<std::string_view> setId) {
    // Only the outline is kept: colour, line width and gradient stay with the drawing, and a stroked
    // shape keeps its centre line.
    std::vector<ShapeItem> items;
    for (const Shape& shape : shapes) {
        std::optional<NormalizedGlyph> g = normalizeGlyph(shape.path);
        if (!g) continue;
        items.push_back({newId(), std::move(g->path), g->w, g->h, shape.style.mode == ShapeMode::Stroke,
                         shape.style.fillRule});
    }
    importNote_.clear();
    if (items.empty()) return std::nullopt;
    const std::size_t libraryBytes = storedLibraryBytes(sets_);
    ShapeSet* target = setId ? find(*setId) : nullptr;
    if (target && target->builtin) target = nullptr;
    if (!target) {
        // A full set of that name is passed over for the next, or a new one.
        auto mine = std::find_if(sets_.begin(), sets_.end(), [&](const ShapeSet& s) {
            return !s.builtin && s.name == CAPTURE_SET_NAME &&
                   fitWithin(items, storedSetBytes(s), libraryBytes).stopped != Bound::Set;
        });
        if (mine != sets_.end()) target = &*mine;
    }
    ShapeSet fresh;
    if (!target) {
        fresh = {newId(), CAPTURE_SET_NAME, false, {}};
        target = &fresh;
    }
    const Fit fit = fitWithin(items, storedSetBytes(*target), libraryBytes);
    if (fit.count == 0) {
        error(fit.stopped == Bound::Library ? LIBRARY_FULL_MESSAGE : SET_FULL_MESSAGE);
        return std::nullopt;
    }
    if (fit.stopped != Bound::None) importNote_ = firstShapesNote("Captured", fit.count, fit.stopped);
    items.resize(fit.count);
    if (target == &fresh) {
        sets_.push_back(std::move(fresh));
        target = &sets_.back();
    }
    target->items.insert(target->items.end(), std::make_move_iterator(items.begin()),
                         std::make_move_iterator(items.end()));
    std::string id = target->id;
    save();
    changed();
    return id;
}

void ShapeLibrary::renameSet(std::string_view id, std::string_view name) {
    ShapeSet* set = find(id);
    if (!set || set->builtin) return;
    set->name = cleanName(name);
    save();
    changed();
}

std::optional<DeletedSet> ShapeLibrary::deleteSet(std::string_view id) {
    ShapeSet* set = find(id);
    if (!set || set->builtin) return std::nullopt;
    const auto at = set - sets_.data();
    DeletedSet deleted{std::move(*set), static_cast<std::size_t>(at)};
    sets_.erase(sets_.begin() + at);
    save();
    changed();
    return deleted;
}

bool ShapeLibrary::restoreSet(const DeletedSet& deleted) {
    if (deleted.set.builtin || find(deleted.set.id)) return false;
    std::size_t at = std::min(deleted.index, sets_.size());
    if (at == 0 && !sets_.empty() && sets_.front().builtin) at = 1;  // the built-in set stays first
    sets_.insert(sets_.begin() + static_cast<std::ptrdiff_t>(at), deleted.set);
    save();
    changed();
    return true;
}

void ShapeLibrary::load(std::function<void()> done) {
    if (done) loading_.push_back(std::move(done));
    if (stored_ == Stored::Known) {
        auto waiting = std::move(loading_);
        loading_.clear();
        for (auto& fn : waiting) fn();
        return;
    }
    if (stored_ == Stored::Unknown) read();
}

void ShapeLibrary::save() {
    if (timer_) scheduler_.clearTimeout(*timer_);
    std::weak_ptr<bool> alive = alive_;
    timer_ = scheduler_.setTimeout(LIBRARY_SAVE_DELAY_MS, [this, alive] {
        if (alive.expired()) return;
        timer_.reset();
        writeNow();
    });
}

void ShapeLibrary::read() {
    stored_ = Stored::Reading;
    std::weak_ptr<bool> alive = alive_;
    db_.open([this, alive](std::shared_ptr<DbConnection> connection) {
        if (alive.expired()) return;
        if (!connection) {
            settle(Stored::Unknown, std::nullopt, false);
            return;
        }
        connection->get(LIBRARY_STORE, LIBRARY_KEY, [this, alive, connection](DbRead read) {
            if (alive.expired()) return;
            // A failed read, or a value this program cannot take in, may hold the user's sets: leave it be.
            if (!read.ok || !read.readable || !read.fits) {
                settle(Stored::Unknown, std::nullopt, true);
                return;
            }
            if (!read.value) {
                settle(Stored::Known, std::nullopt, true);
                return;
            }
            std::optional<std::vector<ShapeSet>> found;
            try {
                found = decodeSets(*read.value, [this] { return newId(); });
            } catch (const std::exception&) {  // out of memory: as good as unread
                settle(Stored::Unknown, std::nullopt, true);
                return;
            }
            if (found) {
                settle(Stored::Known, std::move(found), true);
                return;
            }
            // Not a list of sets (damaged, or written by something else): copied aside as it is before
            // anything may replace it, or else never replaced.
            connection->copy(
                LIBRARY_STORE, LIBRARY_KEY,
                std::string(LIBRARY_ASIDE_PREFIX) + std::to_string(std::llround(scheduler_.now())),
                [this, alive](bool copied) {
                    if (alive.expired()) return;
                    settle(copied ? Stored::Known : Stored::Unknown, std::nullopt, true);
                });
        });
    });
}

void ShapeLibrary::settle(Stored stored, std::optional<std::vector<ShapeSet>> found, bool connected) {
    stored_ = stored;
    if (found && !found->empty()) {
        // The stored sets first, then whatever this run made before they were known.
        std::vector<ShapeSet> next;
        next.reserve(1 + found->size() + sets_.size());
        next.push_back(builtinSet(random_, scheduler_.now()));
        std::move(found->begin(), found->end(), std::back_inserter(next));
        for (ShapeSet& set : sets_) {
            if (!set.builtin) next.push_back(std::move(set));
        }
        sets_ = std::move(next);
        changed();
    }
    if (writeWaiting_) {
        writeWaiting_ = false;
        if (stored_ == Stored::Known) {
            writeNow();
        } else if (connected) {
            // Writing now could replace sets that were never read; the edit stays in memory.
            error(SAVE_FAILED_MESSAGE);
        }
    }
    auto waiting = std::move(loading_);
    loading_.clear();
    for (auto& fn : waiting) fn();
}

void ShapeLibrary::writeNow() {
    if (stored_ != Stored::Known) {
        writeWaiting_ = true;
        if (stored_ == Stored::Unknown) read();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    db_.open([this, alive](std::shared_ptr<DbConnection> connection) {
        if (alive.expired() || !connection) return;
        std::string bytes;
        try {
            bytes = encodeSets(sets_);  // the sets as they are now, not as they were at the edit
        } catch (const std::exception&) {
            error(SAVE_FAILED_MESSAGE);
            return;
        }
        connection->put(LIBRARY_STORE, LIBRARY_KEY, bytes, false, [this, alive](bool ok) {
            if (!ok && !alive.expired()) error(SAVE_FAILED_FULL_MESSAGE);
        });
    });
}

void ShapeLibrary::changed() {
    if (onChange) onChange();
}

void ShapeLibrary::error(std::string_view message) {
    if (onError) onError(std::string(message));
}

std::string ShapeLibrary::newId() {
    return uid(random_, scheduler_.now());
}

}  // namespace korvel
