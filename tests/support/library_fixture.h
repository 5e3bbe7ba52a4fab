#pragma once
// A shape library over an in-memory database, with the clock, identifiers and XML parser of the tests.

#include "library/shape_library.h"
#include "storage/korvel_db.h"
#include "support/expat_xml_parser.h"
#include "support/fakes.h"

namespace korvel::testing {

struct LibraryFixture {
    MemoryDatabase host;
    KorvelDb db{host};
    ManualScheduler clock;
    UniqueRandomness ids;
    ExpatXmlParser xml;
    ShapeLibrary library{db, clock, ids, xml};

    // Captures a stroked horizontal line into "My shapes"; the set's id.
    std::string captureLine() {
        Shape line;
        line.path.segments = {PathSegment::M({0, 0}), PathSegment::L({10, 0})};
        return *library.captureFromShapes(std::vector<Shape>{line});
    }
};

}  // namespace korvel::testing
