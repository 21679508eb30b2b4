#include "platform/image/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using eng::Picture;
using Bytes = std::vector<std::uint8_t>;

// A small picture with every kind of pixel the sprites have: opaque, half-transparent and clear.
Picture sample_picture(int w = 7, int h = 5) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.rgba.push_back(static_cast<std::uint8_t>(x * 36));
            p.rgba.push_back(static_cast<std::uint8_t>(y * 60));
            p.rgba.push_back(static_cast<std::uint8_t>((x + y) * 20));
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
    const std::uint8_t* left = &out.rgba[(6 * 16 + 1) * 4];
    const std::uint8_t* right = &out.rgba[(6 * 16 + 14) * 4];
    EXPECT_GT(left[0], 150); // the sample is reddish on the left, dark on the right
    EXPECT_LT(right[0], 100);
    EXPECT_EQ(left[3], 255);
}

struct BrokenCase {
    const char* what;
    Bytes bytes;
    const char* error_contains;
};

std::vector<BrokenCase> broken_cases() {
    const Bytes png = png_of(sample_picture());
    const Bytes jpeg = read_file(kJpegSample);
    Bytes png_cut(png.begin(), png.end() - 20);
    Bytes png_no_end(png.begin(), png.end() - 12); // without the end chunk
    Bytes jpeg_cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    Bytes jpeg_no_end(jpeg.begin(), jpeg.end() - 2);
    // Width 5000 in the header; the decoder must refuse before allocating anything.
    Bytes huge = png;
    huge[16] = 0x00, huge[17] = 0x00, huge[18] = 0x13, huge[19] = 0x88;
    Bytes damaged_png = png;
    for (std::size_t i = 41; i < damaged_png.size() - 12; ++i)
        damaged_png[i] ^= 0x5A; // scramble the pixel data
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
    };
}

TEST(Picture, BrokenDataGivesAClearErrorAndLeavesThePictureAlone) {
    for (const BrokenCase& c : broken_cases()) {
        SCOPED_TRACE(c.what);
        Picture out;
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
        EXPECT_EQ(error.rfind(path(name) + ": ", 0), 0u) << error;
    }
}

TEST_F(PictureFiles, PicturesThatCannotBeWrittenAreRefused) {
    Picture wrong_size = sample_picture();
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

} // namespace
