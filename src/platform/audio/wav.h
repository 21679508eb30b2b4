#pragma once
#include <string>
#include "platform/audio/audio_out.h"
namespace eng {
bool load_wav(const std::string& path, AudioClip& out, std::string& error);
}
