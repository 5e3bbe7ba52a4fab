/*
 * Turns XML text into an XmlTree by letting the browser parse it and decoding the flat listing
 * that comes back. The text must pass a size check and an entity check before it crosses over. The
 * listing is a run of NUL-separated fields: for each element its tag, parent index and attribute
 * count, then that many name and value pairs. A failure at any stage gives nullopt, not a partial
 * tree.
 */
#include "web/web_xml_parser.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <memory>

#include "library/xml_entity_bound.h"
#include "web/js_api.h"

namespace korvel::web {

std::optional<XmlTree> readElementListing(std::string_view listing) {
    XmlTree tree;
    size_t at = 0;
    // An empty listing skips the loop and gives a tree without elements, which is not a failure.
    bool ended = listing.empty();
    // The last field has no separator after it. A trailing NUL therefore leaves one more, empty
    // field, which starts an element without a parent and fails the listing.
    auto field = [&]() -> std::optional<std::string_view> {
        if (ended) return std::nullopt;
        const size_t end = listing.find('\0', at);
        std::string_view f =
            listing.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end == std::string_view::npos) {
            ended = true;
        } else {
            at = end + 1;
        }
        return f;
    };
    // The whole field must be a number within the range: "12x" stops from_chars early and is
    // refused.
    auto number = [&](long long low, long long high) -> std::optional<long long> {
        const std::optional<std::string_view> f = field();
        if (!f) return std::nullopt;
        long long v = 0;
        const auto [end, error] = std::from_chars(f->data(), f->data() + f->size(), v);
        if (error != std::errc() || end != f->data() + f->size() || v < low || v > high) return std::nullopt;
        return v;
    };
    while (!ended) {
        if (tree.elements.size() >= static_cast<size_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
        const auto index = static_cast<std::int32_t>(tree.elements.size());
        XmlElement e;
        const std::optional<std::string_view> tag = field();
        // A parent is listed before its children; only the root has none.
        const std::optional<long long> parent = number(index == 0 ? -1 : 0, index == 0 ? -1 : index - 1);
        const std::optional<long long> attributes = number(0, static_cast<long long>(listing.size()));
        if (!tag || !parent || !attributes) return std::nullopt;
        e.tag = *tag;
        e.parent = static_cast<std::int32_t>(*parent);
        for (long long i = 0; i < *attributes; ++i) {
            const std::optional<std::string_view> name = field();
            const std::optional<std::string_view> value = field();
            if (!name || !value) return std::nullopt;
            e.attributes.emplace_back(*name, *value);
        }
        // The parent's index is below this one, so it is already in the vector; children keep the
        // listing's order.
        if (e.parent >= 0) tree.elements[static_cast<size_t>(e.parent)].children.push_back(index);
        tree.elements.push_back(std::move(e));
    }
    return tree;
}

std::optional<XmlTree> WebXmlParser::parse(std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    // The browser's parser may expand nested entities without a limit (the desktop window's does).
    if (!entityExpansionWithinBound(text)) return std::nullopt;
    // Starts negative, so a call that sets no length counts as a failure.
    int length = -1;
    std::unique_ptr<char, decltype(&std::free)> listing(
        korvel_xml_parse(text.data(), static_cast<int>(text.size()), &length), &std::free);
    if (length < 0) return std::nullopt;
    return readElementListing(std::string_view(listing.get(), static_cast<size_t>(length)));
}

}  // namespace korvel::web
