#include "platform/image/picture.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

// Debian ships stb both as single-file headers and as a prebuilt libstb. We compile the parts we use
// into this file as static functions: only the PNG and JPEG decoders exist, so no other format parser
// is reachable from downloaded bytes, and nothing clashes if libstb is ever linked as well.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace eng {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kMaxWrittenSide = 16384; // pixels; screenshots of very large displays still fit

std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

bool is_png(std::span<const std::uint8_t> b) {
    return b.size() >= sizeof kPngSignature &&
           std::memcmp(b.data(), kPngSignature, sizeof kPngSignature) == 0;
}
bool is_jpeg(std::span<const std::uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// stb fills missing data with zeros instead of failing, so a half-downloaded picture would decode
// into a grey or black one. Walking the file's own structure to its end marker catches that.
bool png_complete(std::span<const std::uint8_t> b, std::string& error) {
    std::size_t at = sizeof kPngSignature;
    while (true) {
        if (b.size() - at < 12) {
            error = "truncated PNG: chunk at byte " + std::to_string(at) + " is cut off";
            return false;
        }
        const std::size_t length = be32(&b[at]);
        if (length > b.size() - at - 12) {
            error = "truncated PNG: chunk at byte " + std::to_string(at) + " needs " +
                    std::to_string(length) + " bytes, only " + std::to_string(b.size() - at - 12) + " remain";
            return false;
        }
        if (std::memcmp(&b[at + 4], "IEND", 4) == 0) return true;
        at += 12 + length;
    }
}

bool jpeg_complete(std::span<const std::uint8_t> b, std::string& error) {
    const std::size_t n = b.size();
    std::size_t at = 2; // after the start marker
    auto cut = [&] {
        error = "truncated JPEG: no end marker in " + std::to_string(n) + " bytes";
        return false;
    };
    while (true) {
        if (at >= n) return cut();
        if (b[at] != 0xFF) {
            error = "damaged JPEG: expected a marker at byte " + std::to_string(at);
            return false;
        }
        while (at < n && b[at] == 0xFF)
            ++at; // fill bytes
        if (at >= n) return cut();
        const std::uint8_t marker = b[at++];
        if (marker == 0xD9) return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length field
        if (n - at < 2) return cut();
        const std::size_t length = (static_cast<std::size_t>(b[at]) << 8) | b[at + 1];
        if (length < 2) {
            error =
                "damaged JPEG: segment length " + std::to_string(length) + " at byte " + std::to_string(at);
            return false;
        }
        if (length > n - at) return cut();
        at += length;
        if (marker != 0xDA) continue;
        // Scan data runs until a marker that is neither a stuffed zero nor a restart.
        while (true) {
            if (at + 1 >= n) return cut();
            if (b[at] == 0xFF) {
                const std::uint8_t next = b[at + 1];
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
            }
            ++at;
        }
    }
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

} // namespace

bool decode_picture(std::span<const std::uint8_t> bytes, Picture& out, std::string& error) {
    if (bytes.empty()) {
        error = "empty picture data";
        return false;
    }
    if (bytes.size() > kMaxPictureFileBytes || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "picture data of " + std::to_string(bytes.size()) + " bytes is larger than " +
                std::to_string(kMaxPictureFileBytes >> 20) + " MiB";
        return false;
    }
    const bool png = is_png(bytes);
    if (!png && !is_jpeg(bytes)) {
        error = "not a PNG or JPEG picture";
        return false;
    }
    if (png ? !png_complete(bytes, error) : !jpeg_complete(bytes, error)) return false;
    const char* kind = png ? "PNG" : "JPEG";
    const auto length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) {
        error = std::string("damaged ") + kind + " header (" + stbi_failure_reason() + ")";
        return false;
    }
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        error = std::string(kind) + " of " + std::to_string(w) + "x" + std::to_string(h) +
                " pixels exceeds " + std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide);
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
    if (!pixels) {
        error = std::string("damaged ") + kind + " (" + stbi_failure_reason() + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool load_picture_file(const std::string& path, Picture& out, std::string& error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path + ": cannot read (" + ec.message() + ")";
        return false;
    }
    if (size > kMaxPictureFileBytes) {
        error = path + ": " + std::to_string(size) + " bytes, larger than the " +
                std::to_string(kMaxPictureFileBytes >> 20) + " MiB a picture may have";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = path + ": cannot read";
        return false;
    }
    if (!decode_picture(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool encode_png(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error) {
    const int w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || w > kMaxWrittenSide || h > kMaxWrittenSide) {
        error = "cannot write a picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (picture.rgba.size() != pixels * 4) {
        error = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels holds " +
                std::to_string(picture.rgba.size()) + " bytes, expected " + std::to_string(pixels * 4);
        return false;
    }
    bool opaque = true;
    for (std::size_t i = 3; i < picture.rgba.size() && opaque; i += 4)
        opaque = picture.rgba[i] == 255;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* data = picture.rgba.data();
    int comp = 4;
    if (opaque) {
        rgb.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(&rgb[i * 3], &picture.rgba[i * 4], 3);
        data = rgb.data();
        comp = 3;
    }
    std::vector<std::uint8_t> bytes;
    if (!stbi_write_png_to_func(&append_bytes, &bytes, w, h, comp, data, w * comp)) {
        error = "PNG encoder failed";
        return false;
    }
    out = std::move(bytes);
    return true;
}

bool write_png(const std::string& path, const Picture& picture, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!encode_png(picture, bytes, error)) {
        error = path + ": " + error;
        return false;
    }
    // Written beside the target and renamed over it, so an interrupted write never leaves half a file.
    const std::string part = path + ".part";
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        if (!f ||
            !f.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<std::streamsize>(bytes.size())) ||
            !f.flush()) {
            error = path + ": cannot write (" + std::strerror(errno) + ")";
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        error = path + ": cannot write (" + ec.message() + ")";
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

} // namespace eng
