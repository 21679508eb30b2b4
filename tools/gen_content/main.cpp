// Writes the game's generated sounds, sprites, textures, banners and desktop icons under a content folder:
//   gen_content [content-folder]      (default: the source tree's content/)
// Output is deterministic, so regenerating unchanged code leaves the committed files as they are.
#include "build_paths.h"
#include "content.h"
#include "platform/audio/wav.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The list holds functions, so each picture is made just before it is written. A failed file is
// reported and the loop goes on, so one run names all the files that failed.
bool write_pictures(const std::filesystem::path& dir, const std::vector<gen::PictureMaker>& list) {
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (const gen::PictureMaker& m : list) {
        std::string error;
        if (!eng::write_png((dir / (m.name + ".png")).string(), m.make(), error)) {
            std::fprintf(stderr, "gen_content: %s\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

// Follows the same scheme as write_pictures(): report, remember the failure and carry on.
bool write_sounds(const std::filesystem::path& dir, const std::vector<gen::SoundMaker>& list) {
    std::filesystem::create_directories(dir);
    bool ok = true;
    for (const gen::SoundMaker& m : list) {
        std::string error;
        if (!eng::save_wav((dir / (m.name + ".wav")).string(), m.make(), error)) {
            std::fprintf(stderr, "gen_content: %s\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const std::filesystem::path root = argc > 1 ? argv[1] : std::filesystem::path(DS_SOURCE_DIR) / "content";
    std::error_code ec;
    // With an error code, a folder that cannot be created ends in a message and exit code 1
    // instead of an exception.
    std::filesystem::create_directories(root, ec);
    if (ec) {
        std::fprintf(stderr, "gen_content: cannot create %s: %s\n", root.string().c_str(),
                     ec.message().c_str());
        return 1;
    }
    bool ok = write_sounds(root / "sounds", gen::sounds());
    // The writer stands left of &&, so it runs even after an earlier failure; with ok first, one
    // failure would skip everything that follows.
    ok = write_pictures(root / "sprites", gen::sprites()) && ok;
    ok = write_pictures(root / "textures", gen::textures()) && ok;
    ok = write_pictures(root / "crosspromo" / "banners", gen::banners()) && ok;
    ok = write_pictures(root / "icons", gen::icons()) && ok;
    // Relies on write_pictures() having created the icons folder just before, as fopen makes no
    // folders. Binary mode keeps the line ends the same on every platform.
    if (std::FILE* f = std::fopen((root / "icons" / "drivingschool.svg").string().c_str(), "wb")) {
        const std::string svg = gen::icon_svg();
        ok = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size() && ok;
        // Buffered bytes may reach the file only now, so closing can fail after a complete fwrite.
        ok = std::fclose(f) == 0 && ok;
    } else {
        std::fprintf(stderr, "gen_content: cannot write the scalable icon\n");
        ok = false;
    }
    ok = gen::write_menus(root) && ok;
    std::printf("gen_content: wrote %s\n", root.string().c_str());
    return ok ? 0 : 1;
}
