// Pictures as the game holds them in memory: 8-bit RGBA, rows from the top. Decoding serves the
// cross-promotion banners (untrusted bytes from the network or the cache folder) and the generated
// sprites; writing serves screenshots and the content generators.
// These functions log nothing: they return false with the reason, and the caller, which knows where
// the bytes came from, writes the log line. The output picture is only touched on success.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace eng {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// Larger pictures are refused before any pixel is decoded, so a hostile header cannot make us
// allocate gigabytes.
constexpr int kMaxPictureSide = 4096;                   // pixels, each way
constexpr std::size_t kMaxPicturePixels = 8u << 20;     // pixels in all (32 MiB of RGBA)
constexpr std::size_t kMaxPictureFileBytes = 32u << 20; // compressed bytes

// PNG or JPEG only; truncated, damaged or other data gives an error.
bool decode_picture(std::span<const std::uint8_t> bytes, Picture& out, std::string& error);
bool load_picture_file(const std::string& path, Picture& out,
                       std::string& error); // error begins with the path

// The next smaller level of a texture's mipmap chain: each side halved (rounded down, at least 1), each
// pixel the mean of the 2 × 2 pixels it covers (an odd last row or column folded into its neighbour's).
// Building the chain here costs well under a millisecond for a 256 × 256 texture; a software OpenGL
// builds it with a shader of its own that it first has to compile, a large share of a launch.
Picture half_size(const Picture& picture);

// A picture with no transparent pixel is written without its alpha channel, which keeps files small.
bool encode_png(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error);
bool write_png(const std::string& path, const Picture& picture, std::string& error);

} // namespace eng
