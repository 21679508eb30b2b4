// The game's sound files: RIFF WAVE with PCM samples. Reading accepts 8- or 16-bit, mono or stereo
// (stereo is mixed down, since clips are mono); writing produces 16-bit mono.
// These functions log nothing: they return false with the reason and the caller, which knows what
// the sound was for, writes the log line. The output clip is only touched on success.
#pragma once
#include "platform/audio/audio_out.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace eng {

// Larger files are refused before they are read: the longest clip the game ships is seconds long.
constexpr std::size_t kMaxWavBytes = 32u << 20;

// Names the clip after the file name without folder and extension ("content/sounds/click.wav" gives
// "click"). The error begins with the path.
bool load_wav(const std::string& path, AudioClip& out, std::string& error);

// Fills the rate and samples of `out` and keeps its name.
bool decode_wav(std::span<const std::uint8_t> bytes, AudioClip& out, std::string& error);

std::vector<std::uint8_t> encode_wav(const AudioClip& clip); // samples outside -1..1 are clamped
bool save_wav(const std::string& path, const AudioClip& clip, std::string& error);

} // namespace eng
