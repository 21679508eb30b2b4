/*
 * Turns WAV bytes into mono float clips and clips back into WAV bytes. load_wav reads a whole file
 * and hands it to decode_wav, which walks the RIFF chunks in file order: parse_fmt must accept a
 * 'fmt ' chunk before the 'data' chunk can be turned into samples. In the other direction save_wav
 * checks the clip's rate and length, then writes out what encode_wav builds in memory.
 */
#include "platform/audio/wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace eng {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kMaxSampleRate = 384000; // Hz; above this the header is garbage
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kFmtBytes = 16;
constexpr std::size_t kFmtExtensibleBytes = 40;

std::uint16_t u16(const std::uint8_t* p) {
    // Built byte by byte, so neither the host's byte order nor the alignment of p matters.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
bool tag_is(const std::uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}
// Tags come straight from the file, so unprintable bytes become '?' before they reach an error
// message.
std::string tag_text(const std::uint8_t* p) {
    std::string t(reinterpret_cast<const char*>(p), 4);
    for (char& c : t)
        if (c < 32 || c > 126) c = '?';
    return t;
}

// Writes little-endian fields into a buffer sized up front.
struct Writer {
    // The next byte to fill. Nothing checks the end of the buffer, so the caller must size it for
    // exactly the fields it writes.
    std::uint8_t* p;
    void u16(std::uint16_t v) {
        *p++ = static_cast<std::uint8_t>(v & 0xFF);
        *p++ = static_cast<std::uint8_t>(v >> 8);
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            *p++ = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }
    void tag(const char* t) {
        std::memcpy(p, t, 4);
        p += 4;
    }
};

struct Format {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
};

bool parse_fmt(const std::uint8_t* p, std::size_t size, Format& f, std::string& error) {
    if (size < kFmtBytes) {
        error = "'fmt ' chunk too short (" + std::to_string(size) + " bytes, needs 16)";
        return false;
    }
    std::uint16_t tag = u16(p);
    if (tag == kFormatExtensible) {
        if (size < kFmtExtensibleBytes) {
            error = "extensible 'fmt ' chunk too short (" + std::to_string(size) + " bytes, needs 40)";
            return false;
        }
        // The sub-format follows the 16 basic bytes, a 2-byte extension size, 2 bytes of valid
        // bits and a 4-byte channel mask: 16 + 2 + 2 + 4 = 24.
        tag = u16(p + 24); // first two bytes of the sub-format identifier
    }
    if (tag != kFormatPcm) {
        error = "unsupported format: encoding " + std::to_string(tag) + " (only PCM is read)";
        return false;
    }
    f.channels = u16(p + 2);
    f.rate = u32(p + 4);
    f.block_align = u16(p + 12);
    f.bits = u16(p + 14);
    if (f.channels != 1 && f.channels != 2) {
        error = "unsupported format: " + std::to_string(f.channels) + " channels (only mono or stereo)";
        return false;
    }
    if (f.bits != 8 && f.bits != 16) {
        error = "unsupported format: " + std::to_string(f.bits) + "-bit samples (only 8 or 16)";
        return false;
    }
    if (f.rate == 0 || f.rate > kMaxSampleRate) {
        error = "unsupported format: sample rate " + std::to_string(f.rate) + " Hz";
        return false;
    }
    // 16-bit stereo must give 2 * (16 / 8) = 4. decode_wav relies on this check: it divides by
    // block_align and steps through the data with it, so a zero or a wrong value must not get past
    // here.
    if (f.block_align != f.channels * (f.bits / 8)) {
        error = "inconsistent format: block align " + std::to_string(f.block_align) + " for " +
                std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits";
        return false;
    }
    return true;
}

float read_sample(const std::uint8_t* p, int bits) {
    // Byte 0 becomes -1, 128 becomes 0 and 255 becomes about 0.992.
    if (bits == 8) return (static_cast<float>(p[0]) - 128.0f) / 128.0f; // 8-bit WAV is unsigned
    return static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
}

} // namespace

bool decode_wav(std::span<const std::uint8_t> bytes, AudioClip& out, std::string& error) {
    const std::uint8_t* base = bytes.data();
    const std::size_t total = bytes.size();
    if (total < kRiffHeaderBytes) {
        // Input this short is called "not RIFF" only when there are four bytes to compare;
        // otherwise it is reported as truncated.
        if (total >= 4 && !tag_is(base, "RIFF"))
            error = "not a RIFF file";
        else
            error = "truncated: " + std::to_string(total) + " bytes, a WAV header needs 12";
        return false;
    }
    if (!tag_is(base, "RIFF")) {
        error = "not a RIFF file";
        return false;
    }
    if (!tag_is(base + 8, "WAVE")) {
        error = "RIFF file of type '" + tag_text(base + 8) + "', not WAVE";
        return false;
    }
    Format fmt;
    bool have_fmt = false;
    std::size_t at = kRiffHeaderBytes;
    while (at < total) {
        // The loop condition keeps at below total, so this unsigned subtraction cannot wrap.
        if (total - at < kChunkHeaderBytes) {
            error = "truncated: chunk header at byte " + std::to_string(at);
            return false;
        }
        const std::uint8_t* chunk = base + at;
        const std::size_t size = u32(chunk + 4);
        const std::size_t body = at + kChunkHeaderBytes;
        const std::size_t remain = total - body;
        // Comparing against what remains, instead of adding size to an offset, means a huge size
        // field cannot overflow the check.
        if (size > remain) {
            error = "truncated: '" + tag_text(chunk) + "' chunk at byte " + std::to_string(at) + " needs " +
                    std::to_string(size) + " bytes, only " + std::to_string(remain) + " remain";
            return false;
        }
        if (tag_is(chunk, "fmt ")) {
            // have_fmt is set only after a successful parse, so the data branch never sees a
            // half-filled fmt.
            if (!parse_fmt(base + body, size, fmt, error)) return false;
            have_fmt = true;
        } else if (tag_is(chunk, "data")) {
            if (!have_fmt) {
                error = "'data' chunk before 'fmt ' chunk";
                return false;
            }
            // With 4-byte frames, 10 bytes of data give 2 frames and the last 2 bytes are ignored.
            // An empty data chunk succeeds with no samples.
            const std::size_t frames = size / fmt.block_align; // a torn last frame is dropped
            const int step = fmt.bits / 8;
            std::vector<float> samples(frames);
            const std::uint8_t* p = base + body;
            for (std::size_t i = 0; i < frames; ++i, p += fmt.block_align) {
                float v = read_sample(p, fmt.bits);
                // The right sample sits one sample width after the left; halving the sum keeps the
                // mix within -1..1.
                if (fmt.channels == 2) v = 0.5f * (v + read_sample(p + step, fmt.bits));
                samples[i] = v;
            }
            out.sample_rate = static_cast<int>(fmt.rate);
            out.samples = std::move(samples);
            // Chunks after the first 'data' are never looked at.
            return true;
        }
        // A 5-byte chunk whose body starts at 20 puts the next header at 20 + 5 + 1 = 26. If the
        // file ends without the pad byte, at lands one past total and the loop simply ends.
        at = body + size + (size & 1); // chunks are padded to even length
    }
    error = have_fmt ? "no 'data' chunk" : "no 'fmt ' chunk";
    return false;
}

bool load_wav(const std::string& path, AudioClip& out, std::string& error) {
    std::error_code ec;
    // With an error_code, a missing or unreadable file is reported through ec instead of an
    // exception.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = path + ": cannot read (" + ec.message() + ")";
        return false;
    }
    if (size > kMaxWavBytes) {
        error = path + ": " + std::to_string(size) + " bytes, larger than the " +
                std::to_string(kMaxWavBytes >> 20) + " MiB a sound may have";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The read must deliver the full size measured above, so a file that shrank in between is
    // refused.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = path + ": cannot read";
        return false;
    }
    AudioClip clip;
    if (!decode_wav(bytes, clip, error)) {
        error = path + ": " + error;
        return false;
    }
    clip.name = std::filesystem::path(path).stem().string();
    // Replaces the whole clip, name included, where decode_wav alone leaves the name as it was.
    out = std::move(clip);
    return true;
}

std::vector<std::uint8_t> encode_wav(const AudioClip& clip) {
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 16;
    constexpr std::uint16_t kBlock = kChannels * kBits / 8;
    // 12 + 8 + 16 + 8 = 44 bytes before the first sample, the same 44 that save_wav counts.
    constexpr std::size_t kHeader = kRiffHeaderBytes + kChunkHeaderBytes + kFmtBytes + kChunkHeaderBytes;
    const auto data_bytes = static_cast<std::uint32_t>(clip.samples.size() * kBlock);
    const auto rate = static_cast<std::uint32_t>(std::max(clip.sample_rate, 1));
    std::vector<std::uint8_t> bytes(kHeader + data_bytes);
    Writer w{bytes.data()};
    w.tag("RIFF");
    // The RIFF size leaves out its own tag and size field: a clip of one sample makes 46 bytes and
    // stores 38.
    w.u32(static_cast<std::uint32_t>(bytes.size() - kChunkHeaderBytes));
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(kFmtBytes);
    w.u16(kFormatPcm);
    w.u16(kChannels);
    w.u32(rate);
    // Bytes per second: 44100 Hz at 2 bytes a frame gives 88200.
    w.u32(rate * kBlock);
    w.u16(kBlock);
    w.u16(kBits);
    w.tag("data");
    w.u32(data_bytes);
    for (float s : clip.samples) {
        // NaN is caught first because clamp would pass it through and lround has no defined result
        // for it.
        const float c = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
        // 1 becomes 32767, -1 becomes -32767 and 0.5 rounds from 16383.5 to 16384; -32768 is never
        // written.
        w.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0f))));
    }
    return bytes;
}

bool save_wav(const std::string& path, const AudioClip& clip, std::string& error) {
    // The upper limit is the one parse_fmt applies, so a rate written here is accepted again on
    // loading.
    if (clip.sample_rate <= 0 || clip.sample_rate > static_cast<int>(kMaxSampleRate)) {
        error = path + ": cannot write clip '" + clip.name + "' with sample rate " +
                std::to_string(clip.sample_rate) + " Hz";
        return false;
    }
    // Two bytes per sample plus the header, held to load_wav's own limit; the longest clip that
    // fits has 16777194 samples.
    if (clip.samples.size() * 2 + 44 > kMaxWavBytes) {
        error = path + ": clip '" + clip.name + "' is too long to write";
        return false;
    }
    const std::vector<std::uint8_t> bytes = encode_wav(clip);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    // The explicit flush brings out errors in buffered data while they can still be returned; the
    // destructor would drop them.
    if (!f ||
        !f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !f.flush()) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

} // namespace eng
