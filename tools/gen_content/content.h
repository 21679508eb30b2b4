// The generated content, one list per folder. Each entry names its file (without extension) and
// makes it; the same program run twice writes the same bytes.
#pragma once
#include "platform/audio/audio_out.h"
#include "platform/image/picture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gen {

struct PictureMaker {
    std::string name;
    std::function<eng::Picture()> make;
};
struct SoundMaker {
    std::string name;
    std::function<eng::AudioClip()> make;
};

std::vector<PictureMaker> sprites();
std::vector<PictureMaker> textures();
std::vector<PictureMaker> banners(); // crosspromo/banners
std::vector<SoundMaker> sounds();
// The desktop icon at the sizes the icon theme asks for, and its scalable SVG text.
std::vector<PictureMaker> icons();
std::string icon_svg();

// The menu templates (content/prefabs/menu_*.json) and the car bodies (content/models/car_body_N.json).
bool write_menus(const std::filesystem::path& content_root);

} // namespace gen
