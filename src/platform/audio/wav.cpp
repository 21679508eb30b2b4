#include "platform/audio/wav.h"
namespace eng {
bool load_wav(const std::string& path, AudioClip&, std::string& error) {
    error = path + ": cannot read sounds yet";
    return false;
}
} // namespace eng
