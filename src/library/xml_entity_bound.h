#pragma once
// How much text an XML document's entities would make its parser produce, counted before any parser sees
// the document. Some parsers (the desktop window's among them) expand nested internal entities without a
// limit, so a file of a few hundred bytes can ask for gigabytes; the importer refuses such a file.
//
// The internal subset of the DOCTYPE is read as a parser reads it: general and parameter entities (the
// first declaration of a name wins), character references in entity values, parameter-entity references
// between declarations (their text read as declarations in turn) and inside entity values, comments,
// processing instructions and quoted literals. External entities are never fetched and count as empty.
// Every reference to a declared general entity in the document (content and attribute values) counts its
// full expansion; an attribute default that refers to one counts once for every element that could take
// it. A subset this reader cannot follow, a recursive entity or nesting deeper than MAX_ENTITY_NESTING is
// refused as over the bound: a parser would refuse the first two, and files that declare entities at all
// hold a few plain ones (the namespace and style entities design tools write).

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvel {

// The expansion a document may ask for: ENTITY_EXPANSION_FACTOR times its own size, at least
// ENTITY_EXPANSION_FLOOR and at most ENTITY_EXPANSION_CEILING characters.
inline constexpr std::size_t ENTITY_EXPANSION_FACTOR = 4;
inline constexpr std::size_t ENTITY_EXPANSION_FLOOR = std::size_t{1} << 20;
inline constexpr std::size_t ENTITY_EXPANSION_CEILING = std::size_t{8} << 20;
inline constexpr std::size_t MAX_ENTITY_NESTING = 40;

std::size_t entityExpansionLimit(std::size_t documentSize);

// The characters the document's entity references expand to (0 for a document that declares none), or
// none when that exceeds `limit` or the internal subset is refused as described above.
std::optional<std::size_t> entityExpansion(std::string_view document, std::size_t limit);

// True when the document's entities expand within entityExpansionLimit of its size.
bool entityExpansionWithinBound(std::string_view document);

}  // namespace korvel
