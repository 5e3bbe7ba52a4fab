#include "util/image_header.h"

#include <algorithm>
#include <optional>

#include "util/ascii_case.h"
#include "util/base64.h"

namespace korvel {

namespace {

using Status = ImageHeader::Status;

std::uint32_t byteAt(std::string_view b, std::size_t i) {
    return static_cast<unsigned char>(b[i]);
}
std::uint32_t be16(std::string_view b, std::size_t i) {
    return byteAt(b, i) << 8 | byteAt(b, i + 1);
}
std::uint32_t be32(std::string_view b, std::size_t i) {
    return be16(b, i) << 16 | be16(b, i + 2);
}
std::uint32_t le16(std::string_view b, std::size_t i) {
    return byteAt(b, i) | byteAt(b, i + 1) << 8;
}
std::uint32_t le24(std::string_view b, std::size_t i) {
    return le16(b, i) | byteAt(b, i + 2) << 16;
}
std::uint32_t le32(std::string_view b, std::size_t i) {
    return le16(b, i) | le16(b, i + 2) << 16;
}

ImageHeader needMore(ImageFormat format, std::size_t bytes) {
    ImageHeader h;
    h.status = Status::NeedMore;
    h.format = format;
    h.needBytes = bytes;
    return h;
}

ImageHeader sized(ImageFormat format, std::uint32_t width, std::uint32_t height) {
    ImageHeader h;
    h.format = format;
    h.status = width > 0 && height > 0 ? Status::Read : Status::Damaged;
    h.width = width;
    h.height = height;
    return h;
}

ImageHeader damaged(ImageFormat format) {
    ImageHeader h;
    h.status = Status::Damaged;
    h.format = format;
    return h;
}

// Signature, then the IHDR chunk, which must come first.
ImageHeader png(std::string_view b) {
    if (b.size() < 24) return needMore(ImageFormat::Png, 24);
    if (b.substr(12, 4) != "IHDR") return damaged(ImageFormat::Png);
    return sized(ImageFormat::Png, be32(b, 16), be32(b, 20));
}

ImageHeader gif(std::string_view b) {
    if (b.size() < 10) return needMore(ImageFormat::Gif, 10);
    return sized(ImageFormat::Gif, le16(b, 6), le16(b, 8));
}

// The file header, then the DIB header: the old 12-byte form with 16-bit sizes, or the later ones with
// signed 32-bit sizes (a negative height stores the rows top down).
ImageHeader bmp(std::string_view b) {
    if (b.size() < 26) return needMore(ImageFormat::Bmp, 26);
    if (le32(b, 14) == 12) return sized(ImageFormat::Bmp, le16(b, 18), le16(b, 20));
    const auto w = static_cast<std::int32_t>(le32(b, 18));
    const auto h = static_cast<std::int32_t>(le32(b, 22));
    if (w <= 0 || h == 0 || h == INT32_MIN) return damaged(ImageFormat::Bmp);
    return sized(ImageFormat::Bmp, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h < 0 ? -h : h));
}

// RIFF container; the first chunk says which of the three forms follows.
ImageHeader webp(std::string_view b) {
    if (b.size() < 30) return needMore(ImageFormat::WebP, 30);
    const std::string_view chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        if (be16(b, 23) != 0x9d01 || byteAt(b, 25) != 0x2a) return damaged(ImageFormat::WebP);
        return sized(ImageFormat::WebP, le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
    }
    if (chunk == "VP8L") {
        if (byteAt(b, 20) != 0x2f) return damaged(ImageFormat::WebP);
        const std::uint32_t bits = le32(b, 21);
        return sized(ImageFormat::WebP, (bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (chunk == "VP8X") return sized(ImageFormat::WebP, le24(b, 24) + 1, le24(b, 27) + 1);
    return damaged(ImageFormat::WebP);
}

bool isJpegFrameStart(std::uint32_t marker) {
    // SOF0–SOF15 but for DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Whether an APP1 segment's EXIF data turns the picture a quarter (orientations 5 to 8): browsers show it
// turned, so its width and height trade places.
bool exifTurnsQuarter(std::string_view segment) {
    if (segment.size() < 14 || !segment.starts_with(std::string_view("Exif\0\0", 6))) return false;
    const std::string_view tiff = segment.substr(6);
    const bool little = tiff.starts_with("II");
    if (!little && !tiff.starts_with("MM")) return false;
    auto u16 = [&](std::size_t i) { return little ? le16(tiff, i) : be16(tiff, i); };
    auto u32 = [&](std::size_t i) { return little ? le32(tiff, i) : be32(tiff, i); };
    const std::size_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return false;
    const std::size_t entries = u16(ifd);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiff.size()) return false;
        if (u16(entry) == 0x0112) {
            const std::uint32_t orientation = u16(entry + 8);
            return orientation >= 5 && orientation <= 8;
        }
    }
    return false;
}

// Segments after the start marker, each with its length, until the frame header that holds the size.
ImageHeader jpeg(std::string_view b) {
    std::size_t at = 2;
    bool turned = false;
    for (;;) {
        // Any number of fill bytes may precede a marker.
        while (at < b.size() && byteAt(b, at) == 0xff && at + 1 < b.size() && byteAt(b, at + 1) == 0xff) ++at;
        if (at + 4 > b.size()) return needMore(ImageFormat::Jpeg, at + 4);
        if (byteAt(b, at) != 0xff) return damaged(ImageFormat::Jpeg);
        const std::uint32_t marker = byteAt(b, at + 1);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // stand-alone markers
            at += 2;
            continue;
        }
        // The image data (SOS) or its end before any frame header: no size to be had.
        if (marker == 0xda || marker == 0xd9 || marker == 0xd8) return damaged(ImageFormat::Jpeg);
        const std::uint32_t length = be16(b, at + 2);
        if (length < 2) return damaged(ImageFormat::Jpeg);
        if (isJpegFrameStart(marker)) {
            if (length < 7) return damaged(ImageFormat::Jpeg);
            if (at + 9 > b.size()) return needMore(ImageFormat::Jpeg, at + 9);
            const std::uint32_t w = be16(b, at + 7);
            const std::uint32_t h = be16(b, at + 5);
            return turned ? sized(ImageFormat::Jpeg, h, w) : sized(ImageFormat::Jpeg, w, h);
        }
        if (marker == 0xe1 && at + 2 + length <= b.size()) {
            turned = turned || exifTurnsQuarter(b.substr(at + 4, length - 2));
        }
        at += 2 + length;
    }
}

// ISO base media boxes: the item properties (meta › iprp › ipco) hold an image spatial extent (ispe) per
// image; the largest of them is what a decoder would have to hold.
struct Box {
    std::string_view type;
    std::size_t body = 0;  // offset of the content
    std::size_t end = 0;   // offset past the box (may lie past the bytes given)
};

std::optional<Box> boxAt(std::string_view b, std::size_t at, std::size_t parentEnd) {
    if (at + 8 > b.size()) return std::nullopt;
    std::uint64_t size = be32(b, at);
    std::size_t header = 8;
    if (size == 1) {
        if (at + 16 > b.size()) return std::nullopt;
        size = static_cast<std::uint64_t>(be32(b, at + 8)) << 32 | be32(b, at + 12);
        header = 16;
    } else if (size == 0) {
        size = parentEnd - at;
    }
    if (size < header || size > parentEnd - at) return Box{b.substr(at + 4, 4), at + header, 0};
    return Box{b.substr(at + 4, 4), at + header, at + static_cast<std::size_t>(size)};
}

ImageHeader avif(std::string_view b) {
    constexpr std::size_t kWhole = SIZE_MAX / 2;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Walks the boxes of [from, to) for the path's next step; returns the offset needed when the bytes end
    // first, 0 when the walk is done.
    auto walk = [&](auto& self, std::size_t from, std::size_t to, int depth) -> std::size_t {
        static constexpr std::string_view kPath[] = {"meta", "iprp", "ipco"};
        std::size_t at = from;
        while (at < to) {
            const std::optional<Box> box = boxAt(b, at, to);
            if (!box) return at + 16;
            if (box->end == 0) return SIZE_MAX;  // a size that does not fit its parent
            if (depth < 3 && box->type == kPath[depth]) {
                const std::size_t body = box->body + (depth == 0 ? 4 : 0);  // meta is a full box
                if (std::size_t need = self(self, body, box->end, depth + 1)) return need;
                return 0;
            }
            if (depth == 3 && box->type == "ispe") {
                if (box->body + 12 > b.size()) return box->body + 12;
                width = std::max(width, be32(b, box->body + 4));
                height = std::max(height, be32(b, box->body + 8));
            }
            if (box->end > b.size() && depth < 3) {
                // A box of no interest that runs past the bytes given: what follows it is needed.
                return box->end + 16;
            }
            at = box->end;
        }
        return 0;
    };
    const std::size_t need = walk(walk, 0, kWhole, 0);
    if (need == SIZE_MAX) return damaged(ImageFormat::Avif);
    if (need) return needMore(ImageFormat::Avif, need);
    return sized(ImageFormat::Avif, width, height);
}

bool isAvifBrand(std::string_view brand) {
    return brand == "avif" || brand == "avis";
}

// An ftyp box whose major or a compatible brand is AVIF.
bool looksLikeAvif(std::string_view b) {
    if (b.size() < 12 || b.substr(4, 4) != "ftyp") return false;
    const std::size_t size = std::min<std::size_t>(be32(b, 0), b.size());
    if (isAvifBrand(b.substr(8, 4))) return true;
    for (std::size_t at = 16; at + 4 <= size; at += 4) {
        if (isAvifBrand(b.substr(at, 4))) return true;
    }
    return false;
}

}  // namespace

ImageHeader readImageHeader(std::string_view b) {
    if (b.starts_with("\x89PNG\r\n\x1a\n")) return png(b);
    if (b.size() >= 3 && byteAt(b, 0) == 0xff && byteAt(b, 1) == 0xd8 && byteAt(b, 2) == 0xff) return jpeg(b);
    if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return gif(b);
    if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return webp(b);
    if (b.starts_with("BM") && b.size() >= 6) return bmp(b);
    if (looksLikeAvif(b)) return avif(b);
    return {};
}

std::string_view imageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Gif:
            return "GIF";
        case ImageFormat::WebP:
            return "WebP";
        case ImageFormat::Bmp:
            return "BMP";
        case ImageFormat::Avif:
            return "AVIF";
    }
    return "image";
}

ImageHeader readDataUrlImageHeader(std::string_view url, std::size_t maxBytes) {
    const std::size_t comma = url.find(',');
    if (!startsWithIgnoringCase(url, "data:") || comma == std::string_view::npos ||
        !endsWithIgnoringCase(url.substr(0, comma), ";base64")) {
        return {};
    }
    const std::string_view text = url.substr(comma + 1);
    // A few kilobytes suffice but for metadata ahead of the size, which then says how far to read.
    std::size_t bytes = 64 * 1024;
    for (;;) {
        const std::size_t chars = std::min(text.size(), base64Length(bytes)) / 4 * 4;
        const ImageHeader header = readImageHeader(decodeBase64(text.substr(0, chars)).bytes);
        const bool whole = chars == text.size() / 4 * 4;
        if (header.status != ImageHeader::Status::NeedMore || whole || header.needBytes > maxBytes) {
            return header;
        }
        bytes = std::max(header.needBytes, 2 * bytes);
    }
}

}  // namespace korvel
