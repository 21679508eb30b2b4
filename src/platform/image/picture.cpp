#include "platform/image/picture.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

// Both decoders come from the system (libpng, libjpeg-turbo): they are maintained and fuzzed where they
// are written, which matters because banner pictures arrive from the network.
#include <jpeglib.h>
#include <png.h>

namespace eng {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kMaxWrittenSide = 16384; // pixels; screenshots of very large displays still fit
// A progressive JPEG may carry any number of scans, each a full pass over the picture; real encoders
// write about ten. Far more is a way to burn time, not a picture.
constexpr int kMaxJpegScans = 100;
// Working memory libjpeg may take for one picture (progressive coefficient buffers are the large part);
// a 4096 x 4096 colour picture needs well under half of this.
constexpr long kMaxJpegWorkBytes = 256L << 20;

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

std::string size_refusal(const char* kind, long long w, long long h) {
    if (w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
        static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= kMaxPicturePixels)
        return {};
    return std::string(kind) + " of " + std::to_string(w) + "x" + std::to_string(h) + " pixels exceeds " +
           std::to_string(kMaxPictureSide) + "x" + std::to_string(kMaxPictureSide);
}

// Both decoders would stop at a missing end quietly (libjpeg pads with grey and only warns, libpng never
// reads past the image data), so a half-downloaded picture could pass as a whole one. Walking the
// file's own structure to its end marker catches that before any decoder sees the bytes.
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

bool decode_png(std::span<const std::uint8_t> bytes, Picture& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("damaged PNG header (") + image.message + ")";
        return false;
    }
    // The header is read and nothing else: refuse a huge picture before a byte of it is allocated.
    if (std::string why = size_refusal("PNG", image.width, image.height); !why.empty()) {
        png_image_free(&image);
        error = std::move(why);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        error = std::string("damaged PNG (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgba = std::move(rgba);
    return true;
}

// libjpeg reports errors by calling error_exit, which must not return; we jump back to decode_jpeg.
// Warnings (a premature end, corrupt data it papered over) are treated as errors too: a picture from
// outside is either whole or refused.
struct JpegFailure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
    auto* f = reinterpret_cast<JpegFailure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, f->message);
    std::longjmp(f->jump, 1);
}

void jpeg_message(j_common_ptr cinfo, int level) {
    if (level < 0) jpeg_fail(cinfo); // a warning
}

void jpeg_scan_guard(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        auto* f = reinterpret_cast<JpegFailure*>(cinfo->err);
        std::snprintf(f->message, sizeof f->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(f->jump, 1);
    }
}

struct JpegOutcome {
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    bool too_large = false; // the header asks for more pixels than we decode
};

// The only function that calls setjmp, and it holds no C++ object of its own: nothing with a
// destructor is skipped by the jump, and no local (not even a temporary string, which the compiler
// may keep in registers) is read after being changed behind setjmp's back. False when libjpeg failed.
bool jpeg_read(std::span<const std::uint8_t> bytes, JpegOutcome& outcome, JpegFailure& failure) {
    jpeg_decompress_struct cinfo;
    jpeg_progress_mgr progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = &jpeg_fail;
    failure.mgr.emit_message = &jpeg_message;
    failure.message[0] = '\0';
    progress.progress_monitor = &jpeg_scan_guard;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    outcome.width = static_cast<int>(std::min<JDIMENSION>(cinfo.image_width, INT_MAX));
    outcome.height = static_cast<int>(std::min<JDIMENSION>(cinfo.image_height, INT_MAX));
    outcome.too_large = cinfo.image_width == 0 || cinfo.image_height == 0 ||
                        cinfo.image_width > static_cast<JDIMENSION>(kMaxPictureSide) ||
                        cinfo.image_height > static_cast<JDIMENSION>(kMaxPictureSide) ||
                        std::size_t(cinfo.image_width) * std::size_t(cinfo.image_height) > kMaxPicturePixels;
    if (!outcome.too_large) {
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        outcome.width = static_cast<int>(cinfo.output_width);
        outcome.height = static_cast<int>(cinfo.output_height);
        const std::size_t row = static_cast<std::size_t>(outcome.width) * 4;
        outcome.rgba.resize(row * static_cast<std::size_t>(outcome.height));
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW line = outcome.rgba.data() + row * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &line, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool decode_jpeg(std::span<const std::uint8_t> bytes, Picture& out, std::string& error) {
    JpegOutcome outcome;
    JpegFailure failure;
    if (!jpeg_read(bytes, outcome, failure)) {
        error = std::string("damaged JPEG (") + failure.message + ")";
        return false;
    }
    if (outcome.too_large) {
        error = size_refusal("JPEG", outcome.width, outcome.height);
        return false;
    }
    out.width = outcome.width;
    out.height = outcome.height;
    out.rgba = std::move(outcome.rgba);
    return true;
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
    if (is_png(bytes)) return png_complete(bytes, error) && decode_png(bytes, out, error);
    if (is_jpeg(bytes)) return jpeg_complete(bytes, error) && decode_jpeg(bytes, out, error);
    error = "not a PNG or JPEG picture";
    return false;
}

bool load_picture_file(const std::string& path, Picture& out, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) {
        error = path + ": cannot read (" + ec.message() + ")";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": not a regular file";
        return false;
    }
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
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    if (opaque) {
        rgb.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(&rgb[i * 3], &picture.rgba[i * 4], 3);
        data = rgb.data();
        image.format = PNG_FORMAT_RGB;
    }
    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, data, 0, nullptr)) {
        error = std::string("PNG encoder failed (") + image.message + ")";
        return false;
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, data, 0, nullptr)) {
        error = std::string("PNG encoder failed (") + image.message + ")";
        return false;
    }
    bytes.resize(size);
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

Picture half_size(const Picture& in) {
    Picture out;
    if (in.width <= 0 || in.height <= 0 || in.rgba.size() < std::size_t(in.width) * in.height * 4) return out;
    out.width = std::max(1, in.width / 2);
    out.height = std::max(1, in.height / 2);
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    // Source columns and rows of each output pixel: two, or three at an odd edge, or one when a side is 1.
    auto span = [](int i, int out_side, int in_side, int& first, int& count) {
        first = in_side == 1 ? 0 : i * 2;
        count = in_side == 1 ? 1 : (i == out_side - 1 ? in_side - first : 2);
    };
    for (int y = 0; y < out.height; ++y) {
        int y0, ny;
        span(y, out.height, in.height, y0, ny);
        for (int x = 0; x < out.width; ++x) {
            int x0, nx;
            span(x, out.width, in.width, x0, nx);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y0 + ny; ++sy)
                for (int sx = x0; sx < x0 + nx; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += in.rgba[(std::size_t(sy) * in.width + sx) * 4 + c];
            const unsigned n = unsigned(nx * ny);
            for (int c = 0; c < 4; ++c)
                out.rgba[(std::size_t(y) * out.width + x) * 4 + c] = std::uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace eng
