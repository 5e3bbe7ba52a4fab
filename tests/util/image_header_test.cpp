/*
 * Checks that an image's format and size can be read from its first bytes. Small builders assemble
 * PNG, JPEG, WebP and AVIF headers in memory from big- and little-endian integers, so no sample
 * files are needed. The tests pass these and hand-written GIF and BMP headers to the reader whole,
 * cut, damaged or wrapped in a base64 data URL. The answer is a status: Read with a size, NeedMore
 * with needBytes, Damaged or NotAnImage. A caller can retry with a prefix of needBytes, which
 * makes progress only if that exceeds the length already given.
 */
#include "util/image_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/base64.h"

namespace korvel {
namespace {

using Status = ImageHeader::Status;

// Each cast keeps the low eight bits, so the shift alone picks the byte: 640 becomes 00 00 02 80.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
// Bits above the low 16 are dropped, so a length passed here must not exceed 65535.
std::string be16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string le16(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xffff) + le16(v >> 16);
}

// Width starts at byte 16 and height at 20, after the 8-byte signature, the chunk length and the
// chunk type, so both are complete at byte 24.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + "\x08\x02\0\0\0";
}

// A JPEG as cameras write it: metadata segments of any size ahead of the frame header.
std::string jpegHeader(std::uint32_t w, std::uint32_t h, std::size_t exifBytes = 16) {
    std::string out = "\xff\xd8";
    // A segment's length counts its own two bytes but not the marker, hence the + 2. That leaves
    // room for at most 65533 bytes of metadata.
    out += "\xff\xe1" + be16(static_cast<std::uint32_t>(exifBytes + 2)) + std::string(exifBytes, 'e');
    out += "\xff\xff\xdb" + be16(4) + "qq";  // a fill byte before the marker
    // The frame header stores height before width, the reverse of the parameters. This one is
    // progressive (c2), while turnedJpeg writes a baseline one (c0).
    out += "\xff\xc2" + be16(17) + "\x08" + be16(h) + be16(w) + std::string(12, 'c');
    return out + "\xff\xda";
}

// A JPEG whose EXIF data (little or big endian) gives an orientation.
std::string turnedJpeg(std::uint32_t w, std::uint32_t h, std::uint32_t orientation, bool little) {
    // Only the TIFF block follows the chosen byte order; the JPEG lengths and dimensions around it
    // stay big endian.
    auto u16 = [&](std::uint32_t v) { return little ? le16(v) : be16(v); };
    auto u32 = [&](std::uint32_t v) { return little ? le32(v) : be32(v); };
    // The directory starts at offset 8 and has two entries. Tag 0x010f comes first, so the reader
    // has to step over it to reach the orientation, 0x0112. A 16-bit value fills the first half of
    // its 4-byte field in either byte order, so the zero padding comes after it.
    const std::string tiff = std::string(little ? "II" : "MM") + u16(42) + u32(8) + u16(2) + u16(0x010f) +
                             u16(2) + u32(4) + u32(0) + u16(0x0112) + u16(3) + u32(1) + u16(orientation) +
                             u16(0) + u32(0);
    // The explicit length keeps the two NULs, which a plain literal would lose.
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    return "\xff\xd8\xff\xe1" + be16(static_cast<std::uint32_t>(exif.size() + 2)) + exif + "\xff\xc0" +
           be16(17) + "\x08" + be16(h) + be16(w) + std::string(12, 'c');
}

// The RIFF size covers all that follows it: "WEBP", the chunk name and the chunk size make 12
// bytes, plus the body. The chunk name must be four characters, so "VP8 " needs its trailing
// space.
std::string riff(std::string chunk, std::string body) {
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size() + 12)) + "WEBP" + chunk +
           le32(static_cast<std::uint32_t>(body.size())) + body;
}

// A box's size includes its own 8-byte header. A full box also carries four bytes of version and
// flags, so an ispe with two integers takes 8 + 4 + 8 = 20 bytes.
std::string box(std::string_view type, const std::string& body, bool full = false) {
    const std::string content = (full ? std::string(4, '\0') : std::string()) + body;
    return be32(static_cast<std::uint32_t>(content.size() + 8)) + std::string(type) + content;
}

// The size lies four boxes deep: meta, iprp, ipco, ispe. The half-size ispe comes last, so a
// reader that kept the last one it met would report the wrong size. The brand argument sets only
// the major brand; avif stays in the compatible list.
std::string avifHeader(std::uint32_t w, std::uint32_t h, std::string_view brand = "avif") {
    const std::string ispe = box("ispe", be32(w) + be32(h), true);
    const std::string alphaIspe = box("ispe", be32(w / 2) + be32(h / 2), true);
    return box("ftyp", std::string(brand) + be32(0) + "mif1avif") +
           box("meta",
               box("hdlr", std::string(20, 'h'), true) +
                   box("iprp", box("ipco", box("colr", "nclx") + ispe + alphaIspe)),
               true) +
           box("mdat", std::string(40, 'd'));
}

TEST(ImageHeader, ReadsTheSizeOfEachFormat) {
    struct Case {
        const char* what;
        std::string bytes;
        ImageFormat format;
        // The size as displayed: orientations 6 and 8 swap a stored 4000 by 3000 to 3000 by 4000,
        // while 3 leaves it alone.
        std::uint32_t w, h;
    };
    // Some formats do not store the size directly. Lossless WebP packs width and height minus one
    // into 14 bits each, so 99 and 49 mean 100 by 50; extended WebP uses three bytes each, so
    // 16383 means 16384. A BMP stored top down has a negative height, and -20 reads as 20. A BMP
    // info header of 12 bytes has 16-bit dimensions instead of 32-bit ones.
    const std::vector<Case> cases{
        {"png", pngHeader(12000, 9000), ImageFormat::Png, 12000, 9000},
        {"jpeg", jpegHeader(4032, 3024), ImageFormat::Jpeg, 4032, 3024},
        {"jpeg, 60 KB of metadata", jpegHeader(640, 480, 60000), ImageFormat::Jpeg, 640, 480},
        {"jpeg turned a quarter by its EXIF data", turnedJpeg(4000, 3000, 6, true), ImageFormat::Jpeg, 3000,
         4000},
        {"jpeg turned, big endian", turnedJpeg(4000, 3000, 8, false), ImageFormat::Jpeg, 3000, 4000},
        {"jpeg turned upside down keeps its size", turnedJpeg(4000, 3000, 3, false), ImageFormat::Jpeg, 4000,
         3000},
        {"gif", "GIF89a" + le16(320) + le16(200) + "rest", ImageFormat::Gif, 320, 200},
        {"gif87", "GIF87a" + le16(1) + le16(1), ImageFormat::Gif, 1, 1},
        {"webp lossy",
         riff("VP8 ", std::string("\x10\x02\x00\x9d\x01\x2a", 6) + le16(1024) + le16(768) + "xxxx"),
         ImageFormat::WebP, 1024, 768},
        {"webp lossless", riff("VP8L", "\x2f" + le32((99u) | (49u << 14)) + "xxxxxxxx"), ImageFormat::WebP,
         100, 50},
        {"webp extended",
         riff("VP8X", std::string(4, '\0') + le32(16383).substr(0, 3) + le32(9999).substr(0, 3) + "xx"),
         ImageFormat::WebP, 16384, 10000},
        {"bmp", "BM" + std::string(12, '\0') + le32(40) + le32(800) + le32(600) + "rest", ImageFormat::Bmp,
         800, 600},
        {"bmp top down",
         "BM" + std::string(12, '\0') + le32(124) + le32(30) + le32(static_cast<std::uint32_t>(-20)),
         ImageFormat::Bmp, 30, 20},
        {"bmp os/2", "BM" + std::string(12, '\0') + le32(12) + le16(64) + le16(48) + "rest", ImageFormat::Bmp,
         64, 48},
        {"avif (the larger of colour and alpha)", avifHeader(2000, 1500), ImageFormat::Avif, 2000, 1500},
        {"avif as a compatible brand", avifHeader(10, 20, "heix"), ImageFormat::Avif, 10, 20},
    };
    for (const Case& c : cases) {
        const ImageHeader h = readImageHeader(c.bytes);
        EXPECT_EQ(h.status, Status::Read) << c.what;
        EXPECT_EQ(h.format, c.format) << c.what;
        EXPECT_EQ(h.width, c.w) << c.what;
        EXPECT_EQ(h.height, c.h) << c.what;
    }
    // An absurd claim is read as it is: refusing it is the caller's choice.
    EXPECT_EQ(readImageHeader(pngHeader(100000, 100000)).width, 100000u);
    EXPECT_EQ(imageFormatName(ImageFormat::Jpeg), "JPEG");
}

TEST(ImageHeader, TellsFilesThatAreNoImageFromDamagedOnes) {
    struct Case {
        const char* what;
        std::string bytes;
        Status status;
    };
    std::string noIhdr = pngHeader(10, 10);
    // Offset 12 is the chunk type, past the 8-byte signature and the 4-byte length.
    noIhdr.replace(12, 4, "IDAT");
    std::string sosFirst = "\xff\xd8\xff\xda" + be16(8) + "xxxxxxxxxxxx";
    // Without a full signature the answer is NotAnImage, even for the first three bytes of a PNG.
    // After a known signature, a zero size or a broken structure is Damaged. In the garbage case
    // the segment length 4 covers itself and "xx", so G stands where a marker's ff belongs. The
    // oversized meta box gives NeedMore, because a box running past the end looks just like a file
    // cut short.
    const std::vector<Case> cases{
        {"empty", "", Status::NotAnImage},
        {"text", "hello, this is text named photo.png", Status::NotAnImage},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>", Status::NotAnImage},
        {"half a signature", "\x89PN", Status::NotAnImage},
        {"zero width", pngHeader(0, 10), Status::Damaged},
        {"zero height gif", "GIF89a" + le16(10) + le16(0), Status::Damaged},
        {"png without IHDR first", noIhdr, Status::Damaged},
        {"jpeg data before any frame header", sosFirst, Status::Damaged},
        {"jpeg with garbage between segments", std::string("\xff\xd8\xff\xe0\x00\x04xxGARBAGE", 14),
         Status::Damaged},
        {"webp of an unknown form", riff("ABCD", std::string(20, 'x')), Status::Damaged},
        {"bmp of negative width",
         "BM" + std::string(12, '\0') + le32(40) + le32(static_cast<std::uint32_t>(-5)) + le32(5),
         Status::Damaged},
        {"avif box larger than its parent",
         box("ftyp", "avif" + be32(0)) + be32(0xfffffff0) + "meta" + "xxxx", Status::NeedMore},
    };
    for (const Case& c : cases) EXPECT_EQ(readImageHeader(c.bytes).status, c.status) << c.what;
}

// A header cut short asks for more, and says how much: a caller whose file is shorter knows it is cut short.
TEST(ImageHeader, AsksForTheBytesItsSizeLiesIn) {
    const std::string png = pngHeader(640, 480);
    // Sixteen bytes stop right before the width, and the size is complete at 24.
    const ImageHeader cut = readImageHeader(png.substr(0, 16));
    EXPECT_EQ(cut.status, Status::NeedMore);
    EXPECT_EQ(cut.format, ImageFormat::Png);
    EXPECT_EQ(cut.needBytes, 24u);

    // Reading what each answer asks for reaches the frame header past 60 KB of metadata in a few steps.
    const std::string jpeg = jpegHeader(640, 480, 60000);
    std::size_t have = 4096;
    int steps = 0;
    ImageHeader h = readImageHeader(std::string_view(jpeg).substr(0, have));
    // The first assertion guarantees progress. The second keeps the request within the file, since
    // substr would otherwise clamp it and hand over the same bytes again. Five further reads are
    // the limit.
    while (h.status == Status::NeedMore && steps++ < 5) {
        ASSERT_GT(h.needBytes, have);
        ASSERT_LE(h.needBytes, jpeg.size());
        have = h.needBytes;
        h = readImageHeader(std::string_view(jpeg).substr(0, have));
    }
    EXPECT_EQ(h.status, Status::Read);
    EXPECT_EQ(h.width, 640u);

    const std::string avif = avifHeader(300, 200);
    // The last 48 bytes are the mdat box, so each cut falls before the end of meta. At 117, 124
    // and 131 bytes the full-size ispe is already complete, yet the answer must still be NeedMore
    // because the second one is not.
    for (std::size_t n = 12; n < avif.size() - 48; n += 7) {
        const ImageHeader h = readImageHeader(std::string_view(avif).substr(0, n));
        ASSERT_EQ(h.status, Status::NeedMore) << n;
        EXPECT_GT(h.needBytes, n) << n;
    }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The reader takes any bytes a user hands over: every cut and thousands of damaged forms of each format's
// header are answered (under the sanitizers: without a read out of bounds), and a request for more always
// asks for more than it was given.
TEST(ImageHeader, AnyCutOrDamageOfAHeaderIsAnsweredWithinItsBytes) {
    const std::vector<std::string> headers{
        pngHeader(640, 480),
        jpegHeader(640, 480, 300),
        turnedJpeg(40, 30, 6, true),
        "GIF89a" + le16(320) + le16(200),
        riff("VP8X", std::string(4, '\0') + le32(99).substr(0, 3) + le32(99).substr(0, 3) + "xx"),
        "BM" + std::string(12, '\0') + le32(40) + le32(800) + le32(600),
        avifHeader(300, 200),
    };
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const std::string& header : headers) {
        // Runs from the empty input up to and including the whole header.
        for (std::size_t n = 0; n <= header.size(); ++n) {
            const ImageHeader h = readImageHeader(std::string_view(header).substr(0, n));
            if (h.status == Status::NeedMore) {
                EXPECT_GT(h.needBytes, n);
            }
        }
        for (int i = 0; i < 3000; ++i) {
            std::string damaged = header;
            const int flips = 1 + static_cast<int>(next() % 6);
            // Positions may repeat and a new byte may equal the old one, so flips is an upper
            // bound on the bytes changed. The right side of the assignment is evaluated first, so
            // the byte is drawn before its position.
            for (int f = 0; f < flips; ++f)
                damaged[next() % damaged.size()] = static_cast<char>(next() >> 24);
            // Kept on the heap at its exact length, so a read past it is seen.
            const std::vector<char> bytes(damaged.begin(), damaged.end());
            const ImageHeader h = readImageHeader(std::string_view(bytes.data(), bytes.size()));
            if (h.status == Status::NeedMore) {
                EXPECT_GT(h.needBytes, bytes.size());
            }
            // Damage may still leave a readable header with another size, so only the promise that
            // Read never comes with a zero side is checked.
            if (h.status == Status::Read) {
                EXPECT_TRUE(h.width > 0 && h.height > 0);
            }
        }
    }
}

TEST(ImageHeader, ReadsTheImageABase64DataUrlHolds) {
    // The head must end with its comma, as the encoded bytes are appended directly.
    auto url = [](std::string_view head, const std::string& bytes) {
        return std::string(head) + encodeBase64(bytes);
    };
    const std::string png = pngHeader(12000, 9000) + std::string(5000, 'p');
    // Two segments of metadata put its size past the first 64 KB.
    const std::string camera = "\xff\xd8\xff\xe2" + be16(65'002) + std::string(65'000, 'm') +
                               jpegHeader(4000, 3000, 65'000).substr(2);
    const struct {
        const char* name;
        std::string url;
        // Bounds how far the reader goes into the image: the same camera JPEG is Read under 4 <<
        // 20 but gives NeedMore under 1000.
        std::size_t maxBytes;
        Status status;
        // Left at zero in the cases that expect no size; the loop compares sizes only for Read.
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    } cases[] = {
        {"PNG", url("data:image/png;base64,", png), 4 << 20, Status::Read, 12000, 9000},
        {"any letter case", url("DATA:image/png;BASE64,", png), 4 << 20, Status::Read, 12000, 9000},
        {"JPEG with long metadata", url("data:image/jpeg;base64,", camera), 4 << 20, Status::Read, 4000,
         3000},
        {"metadata past the bound", url("data:image/jpeg;base64,", camera), 1000, Status::NeedMore},
        {"cut short", url("data:image/png;base64,", png.substr(0, 12)), 4 << 20, Status::NeedMore},
        {"not base64", "data:image/png," + png, 4 << 20, Status::NotAnImage},
        {"not a data URL", "https://example.com/a.png", 4 << 20, Status::NotAnImage},
        {"no comma", "data:image/png;base64", 4 << 20, Status::NotAnImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageHeader header = readDataUrlImageHeader(c.url, c.maxBytes);
        EXPECT_EQ(header.status, c.status);
        if (c.status != Status::Read) continue;
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
    }
}

}  // namespace
}  // namespace korvel
