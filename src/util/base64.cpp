#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace korvel {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kSpace = 64;
constexpr std::uint8_t kPad = 65;
constexpr std::uint8_t kOther = 66;

constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(kOther);
    for (std::uint8_t i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = i;
    for (char c : {' ', '\t', '\n', '\r', '\f', '\v'}) v[static_cast<unsigned char>(c)] = kSpace;
    v['='] = kPad;
    return v;
}();

std::uint8_t valueOf(char c) {
    return kValues[static_cast<unsigned char>(c)];
}

// The two characters of every 12 bits: a group of three bytes is written with two look-ups.
constexpr std::array<char, 2 * 4096> kPairs = [] {
    std::array<char, 2 * 4096> p{};
    for (std::size_t v = 0; v < 4096; ++v) {
        p[2 * v] = kAlphabet[v >> 6];
        p[2 * v + 1] = kAlphabet[v & 63];
    }
    return p;
}();

char* encodeInto(char* at, std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        std::memcpy(at, &kPairs[2 * (v >> 12)], 2);
        std::memcpy(at + 2, &kPairs[2 * (v & 4095)], 2);
        at += 4;
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const std::uint32_t v =
            (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        *at++ = kAlphabet[v >> 18];
        *at++ = kAlphabet[(v >> 12) & 63];
        *at++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *at++ = '=';
    }
    return at;
}

}  // namespace

void appendBase64(TextBuffer& out, std::string_view bytes) {
    out.write(base64Length(bytes.size()), [bytes](char* at) { return encodeInto(at, bytes); });
}

void appendBase64Lines(TextBuffer& out, std::string_view bytes, std::size_t lineBytes) {
    if (lineBytes == 0 || lineBytes % 3 != 0) std::abort();
    const std::size_t lines = (bytes.size() + lineBytes - 1) / lineBytes;
    out.write(lines + base64Length(bytes.size()), [bytes, lineBytes](char* at) {
        for (std::size_t from = 0; from < bytes.size(); from += lineBytes) {
            *at++ = '\n';
            at = encodeInto(at, bytes.substr(from, lineBytes));
        }
        return at;
    });
}

std::string encodeBase64(std::string_view bytes) {
    TextBuffer out;
    appendBase64(out, bytes);
    return out.take();
}

Base64Decoded decodeBase64(std::string_view text) {
    Base64Decoded out;
    // The padding is the one or two `=` that end the text (whitespace aside); any other `=` is damage.
    std::size_t end = text.size();
    std::size_t pads = 0;
    for (std::size_t i = text.size(); i > 0 && pads < 2;) {
        const std::uint8_t v = valueOf(text[--i]);
        if (v == kSpace) continue;
        if (v != kPad) break;
        ++pads;
        end = i;
    }
    // Room for every character as part of a group; cut to what was written.
    out.bytes.resize(end / 4 * 3 + 3);
    char* at = out.bytes.data();
    std::uint32_t group = 0;
    int held = 0;  // characters in `group`
    for (std::size_t i = 0; i < end; ++i) {
        // Four characters of the alphabet at a time, the form of nearly all of a line.
        while (held == 0 && i + 4 <= end) {
            const std::uint8_t a = valueOf(text[i]), b = valueOf(text[i + 1]), c = valueOf(text[i + 2]),
                               d = valueOf(text[i + 3]);
            if ((a | b | c | d) > 63) break;
            *at++ = static_cast<char>((a << 2) | (b >> 4));
            *at++ = static_cast<char>(((b & 15) << 4) | (c >> 2));
            *at++ = static_cast<char>(((c & 3) << 6) | d);
            i += 4;
        }
        if (i >= end) break;
        std::uint8_t v = valueOf(text[i]);
        if (v == kSpace) continue;
        if (v > 63) {
            ++out.damage;
            v = 0;
        }
        group = (group << 6) | v;
        if (++held == 4) {
            *at++ = static_cast<char>(group >> 16);
            *at++ = static_cast<char>((group >> 8) & 0xff);
            *at++ = static_cast<char>(group & 0xff);
            group = 0;
            held = 0;
        }
    }
    // A last group of two or three characters holds one or two bytes; it should be padded to four.
    if (held >= 2) {
        group <<= 6 * (4 - held);
        *at++ = static_cast<char>(group >> 16);
        if (held == 3) *at++ = static_cast<char>((group >> 8) & 0xff);
    }
    if ((held == 0 && pads != 0) || (held != 0 && held + pads != 4)) ++out.damage;
    out.bytes.resize(static_cast<std::size_t>(at - out.bytes.data()));
    return out;
}

}  // namespace korvel
