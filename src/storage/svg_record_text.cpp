#include "storage/svg_record_text.h"

#include <cstring>

namespace korvel {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsName(char c) {
    return isSpace(c) || c == '>' || c == '/';
}

std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

// The part of a qualified name after its prefix.
std::string_view localName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == kNone ? name : name.substr(colon + 1);
}

std::string_view prefixOf(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == kNone ? std::string_view{} : name.substr(0, colon);
}

// Where the text `close` ends, searched from `i`; kNone when it never does.
std::size_t after(std::string_view s, std::size_t i, std::string_view close) {
    const std::size_t at = s.find(close, i);
    return at == kNone ? kNone : at + close.size();
}

// After a declaration that starts at `i` with "<!" (a document type, with its internal subset in brackets
// and quoted literals in either): the index after its `>`, or kNone.
std::size_t afterDeclaration(std::string_view s, std::size_t i) {
    std::size_t depth = 0;
    for (i += 2; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = s.find(c, i + 1);
            if (i == kNone) return kNone;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if (c == '>' && depth == 0) {
            return i + 1;
        } else if (c == '<' && s.substr(i, 4) == "<!--") {
            i = after(s, i + 4, "-->");
            if (i == kNone) return kNone;
            --i;
        }
    }
    return kNone;
}

// One piece of markup: a start or end tag, or something stepped over (comment, CDATA, processing
// instruction, declaration).
struct Markup {
    enum class Kind { Start, End, Other } kind = Kind::Other;
    std::string_view name;        // of a tag, as written
    std::string_view attributes;  // of a start tag: the text between its name and its end
    bool empty = false;           // a start tag that closes itself
    std::size_t end = kNone;      // the index after it; kNone when the text ends inside it
};

// The markup that starts at `i` (with "<").
Markup readMarkup(std::string_view s, std::size_t i) {
    Markup m;
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("<!--")) {
        m.end = after(s, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
        m.end = after(s, i + 9, "]]>");
    } else if (rest.starts_with("<!")) {
        m.end = afterDeclaration(s, i);
    } else if (rest.starts_with("<?")) {
        m.end = after(s, i + 2, "?>");
    } else if (rest.starts_with("</")) {
        std::size_t j = i + 2;
        while (j < s.size() && !endsName(s[j])) ++j;
        m.kind = Markup::Kind::End;
        m.name = s.substr(i + 2, j - i - 2);
        m.end = after(s, j, ">");
    } else {
        std::size_t j = i + 1;
        while (j < s.size() && !endsName(s[j])) ++j;
        m.name = s.substr(i + 1, j - i - 1);
        if (m.name.empty()) {
            m.end = i + 1;  // a `<` that starts no markup: text, in a document that is not well-formed
            return m;
        }
        m.kind = Markup::Kind::Start;
        const std::size_t from = j;
        for (; j < s.size() && s[j] != '>'; ++j) {
            if (s[j] == '"' || s[j] == '\'') {
                j = s.find(s[j], j + 1);
                if (j == kNone) return m;
            }
        }
        if (j >= s.size()) return m;
        m.empty = j > from && s[j - 1] == '/';
        m.attributes = s.substr(from, j - from - (m.empty ? 1 : 0));
        m.end = j + 1;
    }
    return m;
}

// Hands each attribute of a start tag's attribute text to `each(name, value)`, in order, until it returns
// true; stops early where the text is not laid out as attributes.
template <class Each>
void eachAttribute(std::string_view attrs, Each&& each) {
    std::size_t i = 0;
    while (true) {
        i = skipSpace(attrs, i);
        if (i >= attrs.size()) return;
        const std::size_t nameAt = i;
        while (i < attrs.size() && !isSpace(attrs[i]) && attrs[i] != '=') ++i;
        const std::string_view name = attrs.substr(nameAt, i - nameAt);
        i = skipSpace(attrs, i);
        if (i >= attrs.size() || attrs[i] != '=') return;
        i = skipSpace(attrs, i + 1);
        if (i >= attrs.size() || (attrs[i] != '"' && attrs[i] != '\'')) return;
        const std::size_t close = attrs.find(attrs[i], i + 1);
        if (close == kNone) return;
        if (each(name, attrs.substr(i + 1, close - i - 1))) return;
        i = close + 1;
    }
}

std::optional<std::string_view> attribute(std::string_view attrs, std::string_view wanted) {
    std::optional<std::string_view> out;
    eachAttribute(attrs, [&](std::string_view name, std::string_view value) {
        if (name == wanted) out = value;
        return out.has_value();
    });
    return out;
}

// The prefix a namespace declaration binds ("" for the default namespace); none for another attribute.
std::optional<std::string_view> declaredPrefix(std::string_view name) {
    if (name == "xmlns") return std::string_view{};
    if (name.starts_with("xmlns:")) return name.substr(6);
    return std::nullopt;
}

// The namespace declarations of a start tag: whether each prefix it declares is bound to Korvel's
// namespace. Read once for the elements that stay open around many others (the root, the metadata
// element), so that a look-up costs nothing however long their attributes are. A real document declares
// a handful; those past the first few are not kept.
class Bindings {
  public:
    Bindings() = default;
    explicit Bindings(std::string_view attrs) {
        eachAttribute(attrs, [this](std::string_view name, std::string_view value) {
            if (const std::optional<std::string_view> prefix = declaredPrefix(name)) {
                prefixes_[count_] = *prefix;
                ours_[count_] = value == KORVEL_DRAWING_NAMESPACE;
                ++count_;
            }
            return count_ == kMost;
        });
    }
    // Whether `prefix` is bound to Korvel's namespace here; none when it is not declared here.
    std::optional<bool> ours(std::string_view prefix) const {
        for (std::size_t k = 0; k < count_; ++k) {
            if (prefixes_[k] == prefix) return ours_[k];
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kMost = 8;
    std::string_view prefixes_[kMost];
    bool ours_[kMost] = {};
    std::size_t count_ = 0;
};

std::size_t skipBom(std::string_view s) {
    return s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

}  // namespace

bool startsAsSvg(std::string_view text) {
    std::size_t i = skipBom(text);
    while (true) {
        i = skipSpace(text, i);
        if (i >= text.size() || text[i] != '<') return false;
        const Markup m = readMarkup(text, i);
        if (m.kind == Markup::Kind::Start) return localName(m.name) == "svg";
        if (m.kind == Markup::Kind::End || m.end == kNone || m.end == i + 1) return false;
        i = m.end;
    }
}

std::optional<SvgRecordElement> findSvgRecord(std::string_view svg) {
    Bindings root;      // the root element's namespace declarations
    Bindings metadata;  // those of the metadata element the scan is in
    bool started = false;
    std::size_t depth = 0;       // open elements
    std::size_t inMetadata = 0;  // the depth of the metadata element the scan is in; 0 outside one
    std::size_t i = skipBom(svg);
    while (i < svg.size()) {
        const void* lt = std::memchr(svg.data() + i, '<', svg.size() - i);
        if (!lt) return std::nullopt;
        i = static_cast<std::size_t>(static_cast<const char*>(lt) - svg.data());
        const Markup m = readMarkup(svg, i);
        if (m.end == kNone) return std::nullopt;
        i = m.end;
        if (m.kind == Markup::Kind::End) {
            if (depth > 0) --depth;
            if (depth < inMetadata) inMetadata = 0;
            if (started && depth == 0) return std::nullopt;  // the document ends
            continue;
        }
        if (m.kind != Markup::Kind::Start) continue;
        if (!started) {
            started = true;
            root = Bindings(m.attributes);
            if (m.empty) return std::nullopt;
        }
        const std::string_view local = localName(m.name);
        if (inMetadata && local == "drawing") {
            const std::string_view prefix = prefixOf(m.name);
            std::optional<bool> ours = Bindings(m.attributes).ours(prefix);
            if (!ours) ours = metadata.ours(prefix);
            if (!ours) ours = root.ours(prefix);
            if (ours == true) {
                SvgRecordElement out;
                out.format = attribute(m.attributes, "format");
                out.bytes = attribute(m.attributes, "bytes");
                out.crc32 = attribute(m.attributes, "crc32");
                if (m.empty) {
                    out.closed = true;
                    return out;
                }
                const std::size_t close = svg.find('<', i);
                out.content = svg.substr(i, close == kNone ? kNone : close - i);
                if (close != kNone && svg.substr(close, 2) == "</") {
                    const Markup end = readMarkup(svg, close);
                    out.closed = end.end != kNone && end.name == m.name;
                }
                return out;
            }
        }
        if (m.empty) continue;
        ++depth;
        if (!inMetadata && local == "metadata") {
            inMetadata = depth;
            metadata = Bindings(m.attributes);
        }
    }
    return std::nullopt;
}

}  // namespace korvel
