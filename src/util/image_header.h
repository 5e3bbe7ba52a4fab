#pragma once
// The format and pixel size of a raster image file, read from its first bytes, so that a file which is no
// image, or one claiming more pixels than could ever be decoded, is refused before a decoder sees it.
// Knows PNG, JPEG, GIF, WebP, BMP and AVIF, the formats browsers decode.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvel {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Bmp, Avif };

struct ImageHeader {
    enum class Status {
        Read,        // format, width and height are known
        NotAnImage,  // no format this reader knows begins this way
        Damaged,     // the format is known but its header makes no sense (a zero size, a missing chunk)
        NeedMore,    // the format is known; its size lies past the bytes given (see needBytes)
    };
    Status status = Status::NotAnImage;
    ImageFormat format = ImageFormat::Png;
    // As the image is shown: a JPEG whose EXIF orientation turns it a quarter has them swapped.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // NeedMore: at least this many bytes from the start of the file are needed to go on. A file shorter
    // than that is cut short.
    std::size_t needBytes = 0;
};

// Reads the header from the first bytes of a file (as many as the caller has; a few dozen suffice for
// every format but JPEG and AVIF, whose size follows metadata of any length).
ImageHeader readImageHeader(std::string_view firstBytes);

// The header of the image a base64 data URL holds ("data:image/png;base64,…"), from as much of its start as
// the format needs, up to `maxBytes` decoded. NotAnImage for any other URL.
ImageHeader readDataUrlImageHeader(std::string_view url, std::size_t maxBytes = 4 << 20);

// "PNG", "JPEG", …: the format as the user knows it.
std::string_view imageFormatName(ImageFormat format);

}  // namespace korvel
