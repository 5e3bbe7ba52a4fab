#include "library/xml_entity_bound.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvel {

namespace {

// Thrown inside the reader when the document is over the bound or cannot be followed.
struct Refused {};

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Names end where markup or white space begins; anything else (any non-ASCII byte too) may be part of one.
constexpr bool isNameChar(char c) {
    return !isSpace(c) && c != '<' && c != '>' && c != '&' && c != '%' && c != ';' && c != '"' && c != '\'' &&
           c != '[' && c != ']' && c != '=' && c != '/' && c != '(' && c != ')' && c != '|' && c != ',' &&
           c != '?' && c != '!' && c != '#';
}

std::size_t saturatingAdd(std::size_t a, std::size_t b) {
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

std::size_t saturatingMultiply(std::size_t a, std::size_t b) {
    if (a == 0 || b == 0) return 0;
    return a > SIZE_MAX / b ? SIZE_MAX : a * b;
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Entity {
    std::string text;  // the replacement text: character references resolved, parameter entities inlined
    bool external = false;
    bool expanding = false;                // on the stack of expansions now (a cycle if met again)
    std::optional<std::size_t> expansion;  // general entities: the full expansion, once known
};

class EntityCounter {
  public:
    EntityCounter(std::string_view document, std::size_t limit) : doc_(document), limit_(limit) {}

    std::size_t count() {
        const std::optional<std::size_t> bodyStart = readProlog();
        if (!bodyStart || general_.empty()) return produced_;
        std::size_t elements = 0;
        for (std::size_t i = *bodyStart; i < doc_.size(); ++i) {
            if (doc_[i] == '<') {
                ++elements;
            } else if (doc_[i] == '&') {
                const std::string_view name = nameAt(doc_, i + 1);
                if (name.empty() || i + 1 + name.size() >= doc_.size() || doc_[i + 1 + name.size()] != ';')
                    continue;
                if (Entity* e = find(general_, name)) produce(expansionOf(*e, 0));
                i += name.size();
            }
        }
        if (elements > 0) {
            std::size_t defaults = 0;
            for (const auto& [value, depth] : defaults_)
                defaults = saturatingAdd(defaults, referencesIn(value, depth));
            produce(saturatingMultiply(defaults, elements));
        }
        return produced_;
    }

  private:
    static std::string_view nameAt(std::string_view s, std::size_t i) {
        std::size_t j = i;
        while (j < s.size() && isNameChar(s[j])) ++j;
        return s.substr(std::min(i, s.size()), j - std::min(i, s.size()));
    }

    static Entity* find(std::unordered_map<std::string, Entity>& map, std::string_view name) {
        const auto it = map.find(std::string(name));
        return it == map.end() ? nullptr : &it->second;
    }

    void produce(std::size_t n) {
        produced_ = saturatingAdd(produced_, n);
        if (produced_ > limit_) throw Refused{};
    }

    static void skipSpace(std::string_view s, std::size_t& i) {
        while (i < s.size() && isSpace(s[i])) ++i;
    }

    static void requireSpace(std::string_view s, std::size_t& i) {
        if (i >= s.size() || !isSpace(s[i])) throw Refused{};
        skipSpace(s, i);
    }

    // Past the end of a comment or processing instruction that starts at i, or none when it never ends.
    static std::optional<std::size_t> pastMarker(std::string_view s, std::size_t i, std::string_view open,
                                                 std::string_view close) {
        const std::size_t end = s.find(close, i + open.size());
        if (end == std::string_view::npos) return std::nullopt;
        return end + close.size();
    }

    // A quoted literal at i; its content, with i past the closing quote.
    static std::string_view literal(std::string_view s, std::size_t& i) {
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) throw Refused{};
        const std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) throw Refused{};
        const std::string_view content = s.substr(i + 1, close - i - 1);
        i = close + 1;
        return content;
    }

    static std::string_view name(std::string_view s, std::size_t& i) {
        const std::string_view n = nameAt(s, i);
        if (n.empty()) throw Refused{};
        i += n.size();
        return n;
    }

    // SYSTEM "uri" or PUBLIC "id" "uri" at i (the URI may be missing after a DOCTYPE's public id).
    static bool externalId(std::string_view s, std::size_t& i) {
        const std::string_view rest = s.substr(i);
        if (rest.starts_with("SYSTEM")) {
            i += 6;
            skipSpace(s, i);
            literal(s, i);
            return true;
        }
        if (rest.starts_with("PUBLIC")) {
            i += 6;
            skipSpace(s, i);
            literal(s, i);
            skipSpace(s, i);
            if (i < s.size() && (s[i] == '"' || s[i] == '\'')) literal(s, i);
            return true;
        }
        return false;
    }

    // The prolog up to the end of the DOCTYPE: where the document's content starts, or none when there is
    // no DOCTYPE (then nothing declares an entity; a parser refuses one that comes later).
    std::optional<std::size_t> readProlog() {
        std::size_t i = doc_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        while (true) {
            skipSpace(doc_, i);
            const std::string_view rest = doc_.substr(i);
            std::optional<std::size_t> past;
            if (rest.starts_with("<?")) {
                past = pastMarker(doc_, i, "<?", "?>");
            } else if (rest.starts_with("<!--")) {
                past = pastMarker(doc_, i, "<!--", "-->");
            } else if (rest.starts_with("<!DOCTYPE")) {
                break;
            } else {
                return std::nullopt;
            }
            if (!past) return std::nullopt;
            i = *past;
        }
        i += 9;
        requireSpace(doc_, i);
        name(doc_, i);
        skipSpace(doc_, i);
        if (externalId(doc_, i)) skipSpace(doc_, i);
        if (i < doc_.size() && doc_[i] == '[') {
            ++i;
            declarations(doc_, i, true, 0);
            ++i;  // the closing bracket
            skipSpace(doc_, i);
        }
        if (i >= doc_.size() || doc_[i] != '>') throw Refused{};
        return i + 1;
    }

    // The markup declarations of the internal subset (top: up to its closing bracket, left at i) or of a
    // parameter entity's text read in its place (to the end of the text).
    void declarations(std::string_view s, std::size_t& i, bool top, std::size_t depth) {
        while (true) {
            skipSpace(s, i);
            if (i >= s.size()) {
                if (top) throw Refused{};
                return;
            }
            const std::string_view rest = s.substr(i);
            if (top && rest.front() == ']') return;
            if (rest.starts_with("<!--") || rest.starts_with("<?")) {
                const std::optional<std::size_t> past =
                    rest[1] == '!' ? pastMarker(s, i, "<!--", "-->") : pastMarker(s, i, "<?", "?>");
                if (!past) throw Refused{};
                i = *past;
            } else if (rest.starts_with("<!ENTITY")) {
                i += 8;
                entityDeclaration(s, i, depth);
            } else if (rest.starts_with("<!ATTLIST")) {
                i += 9;
                attributeList(s, i, depth);
            } else if (rest.starts_with("<!ELEMENT") || rest.starts_with("<!NOTATION")) {
                i += 2;
                skipDeclaration(s, i);
            } else if (rest.front() == '%') {
                ++i;
                const std::string_view n = name(s, i);
                if (i >= s.size() || s[i] != ';') throw Refused{};
                ++i;
                Entity* e = find(parameter_, n);
                if (!e || e->external) continue;  // never fetched; an undeclared one adds nothing
                if (e->expanding || depth >= MAX_ENTITY_NESTING) throw Refused{};
                produce(e->text.size());
                e->expanding = true;
                std::size_t j = 0;
                declarations(e->text, j, false, depth + 1);
                e->expanding = false;
            } else {
                throw Refused{};  // conditional sections and anything else a subset may not hold
            }
        }
    }

    // To the end of an element or notation declaration: names, parentheses and quoted literals.
    static void skipDeclaration(std::string_view s, std::size_t& i) {
        while (i < s.size()) {
            const char c = s[i];
            if (c == '>') {
                ++i;
                return;
            }
            if (c == '"' || c == '\'') {
                literal(s, i);
            } else if (c == '%' || c == '<') {
                throw Refused{};
            } else {
                ++i;
            }
        }
        throw Refused{};
    }

    void entityDeclaration(std::string_view s, std::size_t& i, std::size_t depth) {
        requireSpace(s, i);
        bool isParameter = false;
        if (i < s.size() && s[i] == '%') {
            isParameter = true;
            ++i;
            requireSpace(s, i);
        }
        const std::string_view n = name(s, i);
        requireSpace(s, i);
        Entity e;
        if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
            const std::string_view value = literal(s, i);
            e.text = replacementText(value, depth);
        } else if (externalId(s, i)) {
            e.external = true;
            skipSpace(s, i);
            if (s.substr(i).starts_with("NDATA")) {
                if (isParameter) throw Refused{};
                i += 5;
                requireSpace(s, i);
                name(s, i);
            }
        } else {
            throw Refused{};
        }
        skipSpace(s, i);
        if (i >= s.size() || s[i] != '>') throw Refused{};
        ++i;
        (isParameter ? parameter_ : general_).try_emplace(std::string(n), std::move(e));
    }

    // An entity value as the parser keeps it: character references resolved, parameter-entity references
    // replaced by their text, general-entity references left to be expanded where the entity is used.
    std::string replacementText(std::string_view value, std::size_t depth) {
        std::string out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '%') {
                const std::string_view n = name(value, ++i);
                if (i >= value.size() || value[i] != ';') throw Refused{};
                const Entity* e = find(parameter_, n);
                if (e && !e->external) {
                    if (depth >= MAX_ENTITY_NESTING) throw Refused{};
                    produce(e->text.size());
                    out += e->text;
                }
            } else if (c == '&' && i + 1 < value.size() && value[i + 1] == '#') {
                i += 2;
                const bool hex = i < value.size() && value[i] == 'x';
                if (hex) ++i;
                std::uint32_t code = 0;
                std::size_t digits = 0;
                for (; i < value.size() && value[i] != ';'; ++i, ++digits) {
                    const char d = value[i];
                    std::uint32_t v;
                    if (d >= '0' && d <= '9') {
                        v = static_cast<std::uint32_t>(d - '0');
                    } else if (hex && d >= 'a' && d <= 'f') {
                        v = static_cast<std::uint32_t>(d - 'a' + 10);
                    } else if (hex && d >= 'A' && d <= 'F') {
                        v = static_cast<std::uint32_t>(d - 'A' + 10);
                    } else {
                        throw Refused{};
                    }
                    code = code * (hex ? 16 : 10) + v;
                    if (code > 0x10FFFF) throw Refused{};
                }
                if (i >= value.size() || digits == 0) throw Refused{};
                appendUtf8(out, code);
            } else {
                out += c;
            }
        }
        return out;
    }

    // An attribute list declaration: its default values may refer to general entities.
    void attributeList(std::string_view s, std::size_t& i, std::size_t depth) {
        while (i < s.size()) {
            const char c = s[i];
            if (c == '>') {
                ++i;
                return;
            }
            if (c == '"' || c == '\'') {
                // Counted once the elements that may take it are known.
                defaults_.emplace_back(literal(s, i), depth);
            } else if (c == '%' || c == '<') {
                throw Refused{};
            } else {
                ++i;
            }
        }
        throw Refused{};
    }

    // What the general-entity references in the text expand to, without the text itself; `written` is
    // told how much of the text the references of declared entities take.
    std::size_t referencesIn(std::string_view text, std::size_t depth, std::size_t* written = nullptr) {
        std::size_t total = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&' || i + 1 >= text.size() || text[i + 1] == '#') continue;
            const std::string_view n = nameAt(text, i + 1);
            if (n.empty() || i + 1 + n.size() >= text.size() || text[i + 1 + n.size()] != ';')
                throw Refused{};
            if (Entity* e = find(general_, n)) {
                total = saturatingAdd(total, expansionOf(*e, depth + 1));
                if (total > limit_) throw Refused{};
                if (written) *written += n.size() + 2;
            }
            i += n.size() + 1;
        }
        return total;
    }

    // Every character a reference to the entity produces, its nested references expanded in turn.
    std::size_t expansionOf(Entity& e, std::size_t depth) {
        if (e.external) return 0;
        if (e.expansion) return *e.expansion;
        if (e.expanding || depth >= MAX_ENTITY_NESTING) throw Refused{};
        e.expanding = true;
        std::size_t references = 0;
        const std::size_t nested = referencesIn(e.text, depth, &references);
        e.expanding = false;
        e.expansion = saturatingAdd(e.text.size() - references, nested);
        if (*e.expansion > limit_) throw Refused{};
        return *e.expansion;
    }

    std::string_view doc_;
    std::size_t limit_;
    std::size_t produced_ = 0;
    // Every attribute default value and the nesting it was declared at; a parameter entity's text it was
    // read from stays in its map.
    std::vector<std::pair<std::string_view, std::size_t>> defaults_;
    std::unordered_map<std::string, Entity> general_;
    std::unordered_map<std::string, Entity> parameter_;
};

}  // namespace

std::size_t entityExpansionLimit(std::size_t documentSize) {
    return std::clamp(saturatingMultiply(documentSize, ENTITY_EXPANSION_FACTOR), ENTITY_EXPANSION_FLOOR,
                      ENTITY_EXPANSION_CEILING);
}

std::optional<std::size_t> entityExpansion(std::string_view document, std::size_t limit) {
    try {
        return EntityCounter(document, limit).count();
    } catch (const Refused&) {
        return std::nullopt;
    }
}

bool entityExpansionWithinBound(std::string_view document) {
    return entityExpansion(document, entityExpansionLimit(document.size())).has_value();
}

}  // namespace korvel
