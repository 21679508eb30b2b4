/*
 * Checks reading, writing and shrinking of pictures held as rows of four-byte RGBA pixels. Small
 * pictures are built in memory and encoded to PNG, then decoded again or damaged in a chosen way;
 * JPEG input comes from one sample file in the source tree. Failing calls must return false with a
 * message, and a failed decode must leave the caller's picture as it was. File tests work in a
 * temporary folder of their own. The last tests follow the halving of a picture down to a single
 * pixel.
 */
#include "build_paths.h"
#include "platform/image/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <unistd.h>

namespace {

using eng::Picture;
using Bytes = std::vector<std::uint8_t>;

// A small picture with every kind of pixel the sprites have: opaque, half-transparent and clear.
Picture sample_picture(int w = 7, int h = 5) {
    Picture p;
    p.width = w;
    p.height = h;
    // At the default 7 x 5 the colours stay within a byte (at most 216, 240 and 200); wider
    // pictures wrap round, which does no harm as the values only need to differ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.rgba.push_back(static_cast<std::uint8_t>(x * 36));
            p.rgba.push_back(static_cast<std::uint8_t>(y * 60));
            p.rgba.push_back(static_cast<std::uint8_t>((x + y) * 20));
            // Column 0 is clear but keeps its colours: pixel (0, 2) has green 120 with alpha 0.
            // The round trip therefore also fails if colour under clear pixels is dropped.
            p.rgba.push_back(static_cast<std::uint8_t>(x == 0 ? 0 : (y == 0 ? 128 : 255)));
        }
    return p;
}

Picture opaque_picture() {
    Picture p = sample_picture();
    for (std::size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;
    return p;
}

Bytes png_of(const Picture& p) {
    Bytes b;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(eng::encode_png(p, b, error)) << error;
    return b;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::string kJpegSample = std::string(DS_SOURCE_DIR) + "/tests/platform_media/data/two_tone_16x8.jpg";

TEST(Picture, GeneratedPngDecodesToTheSamePixels) {
    const Picture in = sample_picture();
    Picture out;
    std::string error;
    ASSERT_TRUE(eng::decode_picture(png_of(in), out, error)) << error;
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.height, in.height);
    EXPECT_EQ(out.rgba, in.rgba);
}

TEST(Picture, OpaquePictureIsStoredWithoutAlphaAndStillDecodesAsRgba) {
    const Picture in = opaque_picture();
    const Bytes opaque = png_of(in);
    ASSERT_GT(opaque.size(), 25u);
    // Offset 25 follows from the PNG layout: 8 signature bytes, 8 for the chunk length and type, 4
    // each for width and height, and 1 for the bit depth.
    EXPECT_EQ(opaque[25], 2) << "PNG colour type 2 is RGB without alpha";
    Picture out;
    std::string error;
    ASSERT_TRUE(eng::decode_picture(opaque, out, error)) << error;
    EXPECT_EQ(out.rgba, in.rgba);
}

TEST(Picture, JpegDecodes) {
    Picture out;
    std::string error;
    ASSERT_TRUE(eng::load_picture_file(kJpegSample, out, error)) << error;
    ASSERT_EQ(out.width, 16);
    ASSERT_EQ(out.height, 8);
    // Row 6, column 1, four bytes a pixel: (6 * 16 + 1) * 4 = 388. Both probes sit one pixel in
    // from the side edges, and the checks are ranges because JPEG does not keep exact values.
    const std::uint8_t* left = &out.rgba[(6 * 16 + 1) * 4];
    const std::uint8_t* right = &out.rgba[(6 * 16 + 14) * 4];
    EXPECT_GT(left[0], 150); // the sample is reddish on the left, dark on the right
    EXPECT_LT(right[0], 100);
    EXPECT_EQ(left[3], 255);
}

constexpr std::uint8_t kIdat[] = {'I', 'D', 'A', 'T'};

// The checksum PNG chunks carry (CRC-32, polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) {
        c ^= b;
        // One step per bit, lowest first. 0u - (c & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied only for set bits, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// Rewrites the size in the frame header (SOF0 or SOF2) of a baseline or progressive JPEG.
void set_jpeg_size(Bytes& jpeg, int w, int h) {
    // The scan skips the two-byte start marker and stops early enough for i + 8 to be a valid
    // index.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the marker come a two-byte length and one byte of precision, then height
            // before width, high byte first: 9000 is stored as 0x23, 0x28.
            jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(h);
            jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(w);
            return;
        }
    ADD_FAILURE() << "no frame header in the sample JPEG";
}

struct BrokenCase {
    const char* what;
    Bytes bytes;
    const char* error_contains;
};

std::vector<BrokenCase> broken_cases() {
    const Bytes png = png_of(sample_picture());
    const Bytes jpeg = read_file(kJpegSample);
    // The end chunk takes 12 bytes, so cutting 20 also removes 8 bytes of what stands before it.
    Bytes png_cut(png.begin(), png.end() - 20);
    Bytes png_no_end(png.begin(), png.end() - 12); // without the end chunk
    Bytes jpeg_cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    Bytes jpeg_no_end(jpeg.begin(), jpeg.end() - 2);
    // Width 5000 in the header (with a matching checksum); the decoder must refuse before allocating.
    Bytes huge = png;
    huge[16] = 0x00, huge[17] = 0x00, huge[18] = 0x13, huge[19] = 0x88;
    // A PNG checksum covers the chunk type and data but not the length, hence the start at 12 and
    // not 8. These 17 bytes end at offset 28, so the checksum belongs in 29 to 32, high byte
    // first. With a stale checksum the header could be refused as damaged before its size is
    // looked at.
    const std::uint32_t crc = crc32(std::span(huge).subspan(12, 17)); // "IHDR" and its 13 bytes
    for (int k = 0; k < 4; ++k)
        huge[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    Bytes jpeg_huge = jpeg;
    set_jpeg_size(jpeg_huge, 9000, 8);
    Bytes damaged_png = png;
    const auto idat = std::search(png.begin(), png.end(), kIdat, kIdat + 4) - png.begin();
    // Starts behind the four type letters and spares the last 16 bytes: the 12-byte end chunk and
    // the 4-byte checksum before it. The chunk structure stays readable and only the contents are
    // wrong.
    for (auto i = static_cast<std::size_t>(idat) + 4; i < damaged_png.size() - 16; ++i)
        damaged_png[i] ^= 0x5A; // scramble the pixel data, not the chunk lengths
    // The short JPEGs are written out by hand. A segment length counts its own two bytes: in the
    // bad marker case length 4 leaves two data bytes, and 0x12 then stands where 0xFF must begin a
    // marker. In the Huffman case length 3 leaves one byte, while a table needs at least 17.
    return {
        {"empty", {}, "empty"},
        {"text",
         {'<', 'h', 't', 'm', 'l', '>', ' ', 'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'},
         "not a PNG or JPEG"},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "not a PNG or JPEG"},
        {"png signature only", Bytes(png.begin(), png.begin() + 8), "truncated PNG"},
        {"png cut", png_cut, "truncated PNG"},
        {"png without end", png_no_end, "truncated PNG"},
        {"png scrambled", damaged_png, "damaged PNG"},
        {"png too large", huge, "exceeds 4096x4096"},
        {"jpeg cut", jpeg_cut, "truncated JPEG"},
        {"jpeg without end", jpeg_no_end, "truncated JPEG"},
        {"jpeg start only", {0xFF, 0xD8, 0xFF}, "truncated JPEG"},
        {"jpeg bad marker", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34}, "damaged JPEG"},
        // A Huffman table whose counts run past its segment: once read out of bounds by the decoder.
        {"jpeg short huffman table", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x03, 0x00, 0xFF, 0xD9}, "damaged JPEG"},
        {"jpeg too large", jpeg_huge, "exceeds 4096x4096"},
    };
}

TEST(Picture, BrokenDataGivesAClearErrorAndLeavesThePictureAlone) {
    for (const BrokenCase& c : broken_cases()) {
        SCOPED_TRACE(c.what);
        Picture out;
        // Width 3 with no pixels is a mark no decoder would produce, so a picture that was changed
        // before the error was found gives itself away.
        out.width = 3;
        std::string error;
        EXPECT_FALSE(eng::decode_picture(c.bytes, out, error));
        EXPECT_NE(error.find(c.error_contains), std::string::npos) << error;
        EXPECT_EQ(out.width, 3);
        EXPECT_TRUE(out.rgba.empty());
    }
}

TEST(Picture, EveryTruncationOfAValidPictureFailsCleanly) {
    for (const Bytes& whole : {png_of(sample_picture()), read_file(kJpegSample)}) {
        // read_file returns no bytes for a file it cannot open, and the loop below would then pass
        // without trying anything.
        ASSERT_FALSE(whole.empty());
        for (std::size_t n = 0; n < whole.size(); ++n) {
            Picture out;
            std::string error;
            EXPECT_FALSE(eng::decode_picture(std::span(whole.data(), n), out, error)) << n << " bytes";
        }
    }
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folder, which TearDown deletes whole.
        dir_ = std::filesystem::temp_directory_path() /
               ("ds_picture_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(PictureFiles, WrittenPngLoadsBackAndLeavesNoPartialFile) {
    std::string error;
    ASSERT_TRUE(eng::write_png(path("shot.png"), sample_picture(), error)) << error;
    // The second picture has another size, so width 9 below proves that the existing file was
    // replaced.
    ASSERT_TRUE(eng::write_png(path("shot.png"), sample_picture(9, 4), error)) << error; // replaces
    Picture out;
    ASSERT_TRUE(eng::load_picture_file(path("shot.png"), out, error)) << error;
    EXPECT_EQ(out.width, 9);
    EXPECT_FALSE(std::filesystem::exists(path("shot.png.part")));
}

TEST_F(PictureFiles, LoadErrorsBeginWithThePath) {
    std::ofstream(path("banner.png"), std::ios::binary) << "not really a picture";
    for (const char* name : {"banner.png", "absent.png"}) {
        Picture out;
        std::string error;
        EXPECT_FALSE(eng::load_picture_file(path(name), out, error));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for a prefix.
        EXPECT_EQ(error.rfind(path(name) + ": ", 0), 0u) << error;
    }
}

TEST_F(PictureFiles, PicturesThatCannotBeWrittenAreRefused) {
    Picture wrong_size = sample_picture();
    // One byte short: 7 * 5 pixels need 140 bytes and 139 are left.
    wrong_size.rgba.pop_back();
    Picture zero;
    const struct {
        const char* what;
        Picture picture;
        std::string path;
    } cases[] = {{"wrong buffer size", wrong_size, path("a.png")},
                 {"no pixels", zero, path("b.png")},
                 {"missing folder", sample_picture(), path("no/such/dir/c.png")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(eng::write_png(c.path, c.picture, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

// A picture of one grey level per pixel (all four channels alike), rows from the top.
Picture grey(int w, int h, std::vector<int> levels) {
    Picture p;
    p.width = w, p.height = h;
    // The caller must pass w * h levels; the count is not checked here.
    for (int v : levels)
        p.rgba.insert(p.rgba.end(), 4, std::uint8_t(v));
    return p;
}

std::vector<int> levels_of(const Picture& p) {
    std::vector<int> out;
    // One channel is enough to name the level, as grey() gives all four the same value.
    for (std::size_t i = 0; i < p.rgba.size(); i += 4)
        out.push_back(p.rgba[i]);
    return out;
}

// Each smaller level of a texture averages what it covers; odd edges fold into their neighbour instead
// of being dropped, so a thin line at the last column still shows in the smaller levels.
TEST(HalfSize, EachPixelIsTheMeanOfWhatItCovers) {
    const struct {
        const char* what;
        Picture in;
        int w, h;
        std::vector<int> levels;
    } cases[] = {
        {"2 x 2 blocks", grey(4, 2, {0, 100, 200, 200, 100, 0, 200, 0}), 2, 1, {50, 150}},
        {"rounded to the nearest", grey(2, 1, {0, 1}), 1, 1, {1}},
        {"an odd last column", grey(3, 2, {0, 0, 90, 0, 0, 90}), 1, 1, {30}},
        {"an odd last row", grey(2, 3, {0, 0, 0, 0, 60, 60}), 1, 1, {20}},
        {"one row", grey(5, 1, {10, 20, 30, 40, 50}), 2, 1, {15, 40}},
        {"one column", grey(1, 4, {0, 8, 16, 24}), 1, 2, {4, 20}},
        {"one pixel", grey(1, 1, {77}), 1, 1, {77}},
    };
    // In the odd column case 3 x 2 shrinks to one pixel covering all six: (90 + 90) / 6 = 30. In
    // the row of five, the second pixel takes the last three: (30 + 40 + 50) / 3 = 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture out = eng::half_size(c.in);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        EXPECT_EQ(levels_of(out), c.levels);
    }
    EXPECT_EQ(eng::half_size(Picture{}).width, 0) << "an empty picture has no smaller level";
}

// The chain ends at 1 x 1 after as many levels as OpenGL counts for the size (each side halved and
// rounded down), which a texture needs to be complete.
TEST(HalfSize, TheChainHasOpenGLsLevels) {
    // 300 x 7 needs 8 steps: 150, 75, 37, 18, 9, 4, 2, 1. The short side reaches 1 after two steps
    // and stays there while the long side goes on.
    for (auto [w, h, levels] : {std::tuple{256, 256, 8}, {300, 7, 8}, {1, 64, 6}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Picture p = grey(w, h, std::vector<int>(std::size_t(w) * h, 128));
        int n = 0;
        int ew = w, eh = h;
        while (p.width > 1 || p.height > 1) {
            p = eng::half_size(p);
            ew = std::max(1, ew / 2), eh = std::max(1, eh / 2);
            // ASSERT leaves the test at the first wrong size; otherwise a picture that stopped
            // shrinking would keep this loop running for ever.
            ASSERT_EQ(p.width, ew);
            ASSERT_EQ(p.height, eh);
            ++n;
        }
        EXPECT_EQ(n, levels);
        // The mean of equal levels is that level, so rounding must not let the grey drift over the
        // steps.
        EXPECT_EQ(levels_of(p), std::vector<int>{128});
    }
}

} // namespace
