/*
 * Builds WAV files byte by byte and checks how the eng functions encode, decode, save and load
 * them. Small writers stack up: put and tag append fields, chunk wraps a body, fmt_chunk fills the
 * format chunk from an Fmt, and riff joins chunks into a file, so a case can bend one field and
 * keep the rest consistent. Tests that touch the disk use the WavFiles fixture and its own folder;
 * the others stay in memory.
 */
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using eng::AudioClip;
using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, lowest byte first as RIFF stores numbers: put(b, 0x4000, 2) adds
// 00, then 40.
void put(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(t[i]));
}

// The defaults describe valid 16-bit mono PCM, so a test names only the fields it changes. size is
// the length of the chunk body.
struct Fmt {
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    int block_align = -1; // -1: consistent with channels and bits
    std::uint32_t size = 16;
};

// The size field leaves out the padding byte that RIFF wants after an odd body: 3 bytes of body
// give 8 + 3 + 1 = 12 bytes with size 3.
Bytes chunk(const char* id, const Bytes& body) {
    Bytes b;
    tag(b, id);
    put(b, static_cast<std::uint32_t>(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}

Bytes fmt_chunk(const Fmt& f) {
    Bytes body;
    put(body, f.format, 2);
    put(body, f.channels, 2);
    put(body, f.rate, 4);
    // Zero is a real override, hence >= 0. Left at -1, 16-bit stereo gives 2 * 16 / 8 = 4 bytes a
    // frame. The byte rate follows the same value, so an override changes both fields.
    const int block = f.block_align >= 0 ? f.block_align : f.channels * f.bits / 8;
    put(body, f.rate * static_cast<std::uint32_t>(block), 4);
    put(body, static_cast<std::uint32_t>(block), 2);
    put(body, f.bits, 2);
    // The fields above take 16 bytes. Size 40 adds 24 zeros for the extensible part; a size under
    // 16 would cut fields off.
    body.resize(f.size, 0);
    return chunk("fmt ", body);
}

// The outer size leaves out "RIFF" and itself: with no chunks it is 4, in a file of 12 bytes.
Bytes riff(const std::vector<Bytes>& chunks) {
    Bytes inner;
    tag(inner, "WAVE");
    for (const Bytes& c : chunks)
        inner.insert(inner.end(), c.begin(), c.end());
    Bytes b;
    tag(b, "RIFF");
    put(b, static_cast<std::uint32_t>(inner.size()), 4);
    b.insert(b.end(), inner.begin(), inner.end());
    return b;
}

// The phase grows with the square of i, so the pitch rises along the clip and a shifted or dropped
// sample shows. The factor 0.9 keeps values clear of clamping.
AudioClip sweep(int rate, std::size_t n) {
    AudioClip c;
    c.name = "sweep";
    c.sample_rate = rate;
    for (std::size_t i = 0; i < n; ++i)
        c.samples.push_back(std::sin(static_cast<float>(i * i) * 0.001f) * 0.9f);
    return c;
}

class WavFiles : public ::testing::Test {
protected:
    // The process id and test name keep tests that run in parallel out of each other's files, so
    // TearDown can delete the whole folder.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("ds_wav_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST(Wav, RoundTripKeepsRateAndSamplesWithinSixteenBitPrecision) {
    for (int rate : {8000, 22050, 44100, 48000}) {
        SCOPED_TRACE(rate);
        const AudioClip in = sweep(rate, 1001);
        AudioClip out;
        std::string error;
        ASSERT_TRUE(eng::decode_wav(eng::encode_wav(in), out, error)) << error;
        EXPECT_EQ(out.sample_rate, rate);
        ASSERT_EQ(out.samples.size(), in.samples.size());
        // 1/16384 is two steps of 1/32768, which leaves room for rounding to 16 bits and back.
        for (std::size_t i = 0; i < in.samples.size(); ++i)
            ASSERT_NEAR(out.samples[i], in.samples[i], 1.0f / 16384);
    }
}

TEST(Wav, WritingClampsOutOfRangeSamples) {
    AudioClip in;
    // NaN fails every ordered comparison, so a plain clamp may let it through; it must come back
    // as exact silence. The 1e-4 margin below allows full scale to be 32767/32768.
    in.samples = {2.0f, -3.0f, std::nanf("")};
    AudioClip out;
    std::string error;
    ASSERT_TRUE(eng::decode_wav(eng::encode_wav(in), out, error)) << error;
    EXPECT_NEAR(out.samples[0], 1.0f, 1e-4f);
    EXPECT_NEAR(out.samples[1], -1.0f, 1e-4f);
    EXPECT_EQ(out.samples[2], 0.0f);
}

TEST_F(WavFiles, SavedFileLoadsBackNamedAfterItsFile) {
    std::string error;
    ASSERT_TRUE(eng::save_wav(path("seat_belt.wav"), sweep(22050, 500), error)) << error;
    AudioClip out;
    ASSERT_TRUE(eng::load_wav(path("seat_belt.wav"), out, error)) << error;
    // sweep calls its clip "sweep", so this name has to come from the path, without folder or
    // extension.
    EXPECT_EQ(out.name, "seat_belt");
    EXPECT_EQ(out.samples.size(), 500u);
}

TEST_F(WavFiles, MissingFileNamesThePathAndLeavesTheClipAlone) {
    AudioClip out;
    out.name = "kept";
    std::string error;
    EXPECT_FALSE(eng::load_wav(path("absent.wav"), out, error));
    EXPECT_NE(error.find(path("absent.wav")), std::string::npos) << error;
    EXPECT_EQ(out.name, "kept");
}

TEST_F(WavFiles, BrokenFileErrorBeginsWithThePath) {
    // These 16 bytes stop after the "fmt " id, before its size field. sizeof is needed because
    // strlen would stop at the first zero byte.
    const char header[] = "RIFF\x10\0\0\0WAVEfmt ";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // load_wav opens it.
    std::ofstream(path("broken.wav"), std::ios::binary).write(header, sizeof header - 1);
    AudioClip out;
    std::string error;
    EXPECT_FALSE(eng::load_wav(path("broken.wav"), out, error));
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(error.rfind(path("broken.wav") + ": truncated", 0), 0u) << error;
}

TEST_F(WavFiles, UnwritableTargetFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(eng::save_wav(path("no/such/folder/x.wav"), sweep(22050, 10), error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    AudioClip bad = sweep(0, 10);
    EXPECT_FALSE(eng::save_wav(path("x.wav"), bad, error));
}

TEST(Wav, ReadsEightBitAndMixesStereoDown) {
    // Eight-bit samples are unsigned with silence at 128: 64 gives -64/128 = -0.5, and 255 gives
    // 127/128, about 0.992, hence the looser check.
    Bytes eight = riff({fmt_chunk({.bits = 8}), chunk("data", {0, 128, 255, 64})});
    AudioClip out;
    std::string error;
    ASSERT_TRUE(eng::decode_wav(eight, out, error)) << error;
    ASSERT_EQ(out.samples.size(), 4u);
    EXPECT_FLOAT_EQ(out.samples[0], -1.0f);
    EXPECT_FLOAT_EQ(out.samples[1], 0.0f);
    EXPECT_NEAR(out.samples[2], 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(out.samples[3], -0.5f);

    // Each frame becomes the mean of its channels: (0.5 + 0) / 2 = 0.25. out still holds the four
    // earlier samples, so the size check also shows that they are replaced.
    Bytes frames;
    put(frames, 0x4000, 2); // left +0.5
    put(frames, 0x0000, 2); // right 0
    put(frames, 0xC000, 2); // left -0.5
    put(frames, 0xC000, 2); // right -0.5
    Bytes stereo = riff({fmt_chunk({.channels = 2, .rate = 44100}), chunk("data", frames)});
    ASSERT_TRUE(eng::decode_wav(stereo, out, error)) << error;
    EXPECT_EQ(out.sample_rate, 44100);
    ASSERT_EQ(out.samples.size(), 2u);
    EXPECT_FLOAT_EQ(out.samples[0], 0.25f);
    EXPECT_FLOAT_EQ(out.samples[1], -0.5f);
}

TEST(Wav, SkipsUnknownChunksIncludingOddSizedOnes) {
    // Both unknown chunks have odd bodies. A reader that ignored the padding byte would look for
    // the next id one byte early.
    Bytes b =
        riff({chunk("LIST", {1, 2, 3}), fmt_chunk({}), chunk("junk", {9}), chunk("data", {0x00, 0x40})});
    AudioClip out;
    std::string error;
    ASSERT_TRUE(eng::decode_wav(b, out, error)) << error;
    ASSERT_EQ(out.samples.size(), 1u);
    EXPECT_FLOAT_EQ(out.samples[0], 0.5f);
}

TEST(Wav, AcceptsExtensibleFormatWithPcmSubFormat) {
    Fmt f{.format = 0xFFFE, .size = 40};
    Bytes fmt = fmt_chunk(f);
    // 8 bytes of chunk header, then 24 into the body, where the sub-format begins.
    fmt[8 + 24] = 1; // sub-format: PCM
    AudioClip out;
    std::string error;
    EXPECT_TRUE(eng::decode_wav(riff({fmt, chunk("data", {0, 0})}), out, error)) << error;
}

struct BrokenCase {
    const char* what;
    Bytes bytes;
    const char* error_contains;
};

std::vector<BrokenCase> broken_cases() {
    const Bytes good_data = chunk("data", {0, 0, 0, 0});
    // Drops two of the four data bytes while the headers still promise all four.
    Bytes cut_data = riff({fmt_chunk({}), good_data});
    cut_data.resize(cut_data.size() - 2);
    Bytes avi = riff({});
    std::memcpy(&avi[8], "AVI ", 4);
    Bytes float_ext = fmt_chunk({.format = 0xFFFE, .size = 40});
    float_ext[8 + 24] = 3;
    // Each row expects part of its own message, so a rejection for some other reason fails the
    // test. The text row has 13 bytes, more than the 12-byte file header, so it is not simply too
    // short.
    return {
        {"empty", {}, "truncated"},
        {"short header", {'R', 'I', 'F', 'F', 0}, "truncated"},
        {"text file", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, "not a RIFF"},
        {"other RIFF type", avi, "not WAVE"},
        {"data cut short", cut_data, "truncated: 'data' chunk"},
        {"chunk header cut", riff({fmt_chunk({}), Bytes{'d', 'a', 't'}}), "truncated: chunk header"},
        {"fmt too short", riff({chunk("fmt ", Bytes(10, 0)), good_data}), "too short"},
        {"float samples", riff({fmt_chunk({.format = 3, .bits = 32}), good_data}),
         "unsupported format: encoding 3"},
        {"float in extensible", riff({float_ext, good_data}), "unsupported format: encoding 3"},
        {"24-bit", riff({fmt_chunk({.bits = 24}), good_data}), "24-bit"},
        {"six channels", riff({fmt_chunk({.channels = 6}), good_data}), "6 channels"},
        {"zero rate", riff({fmt_chunk({.rate = 0}), good_data}), "sample rate 0"},
        {"absurd rate", riff({fmt_chunk({.rate = 4000000}), good_data}), "sample rate"},
        {"block align lies", riff({fmt_chunk({.block_align = 3}), good_data}), "block align 3"},
        {"zero block align", riff({fmt_chunk({.block_align = 0}), good_data}), "block align 0"},
        {"data before fmt", riff({good_data, fmt_chunk({})}), "before 'fmt '"},
        {"no data", riff({fmt_chunk({})}), "no 'data'"},
        {"no chunks", riff({}), "no 'fmt '"},
    };
}

TEST(Wav, BrokenFilesGiveAClearErrorAndLeaveTheClipAlone) {
    for (const BrokenCase& c : broken_cases()) {
        SCOPED_TRACE(c.what);
        AudioClip out;
        out.name = "kept";
        out.samples = {0.5f};
        std::string error;
        EXPECT_FALSE(eng::decode_wav(c.bytes, out, error));
        EXPECT_NE(error.find(c.error_contains), std::string::npos) << error;
        EXPECT_EQ(out.name, "kept");
        EXPECT_EQ(out.samples.size(), 1u);
    }
}

TEST(Wav, EveryTruncationOfAValidFileFailsCleanly) {
    const Bytes whole = eng::encode_wav(sweep(22050, 40));
    // Cuts between whole samples must fail too, because the declared sizes then promise more than
    // is there.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        AudioClip out;
        std::string error;
        EXPECT_FALSE(eng::decode_wav(std::span(whole.data(), n), out, error)) << n << " bytes";
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
