/*
 * Resolves folders and files from environment variables, the running executable's location and the
 * file system. find_game_content gathers the inputs into a ContentLookup and hands it to
 * find_content_dir, which tests folders with holds_content and reports either a folder or an
 * error. The xdg functions only build path strings; they neither create nor check the folders.
 * Nothing is cached, so a later call sees changes in the environment or on disk.
 */
#include "build_paths.h"
#include "platform/os/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace eng {
namespace {

namespace fs = std::filesystem;

// A variable set to nothing reads the same as an unset one, so callers need only test for empty.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// An XDG variable only counts when it holds an absolute path; a relative one is to be ignored.
std::string xdg_dir(const char* variable, const char* home_relative, const char* no_home) {
    std::string base = env(variable);
    if (base.empty() || base.front() != '/') {
        const std::string home = env("HOME");
        // The fallback is returned as it stands, without the /drivingschool suffix. With
        // HOME=/home/u and no usable variable, .config gives /home/u/.config/drivingschool.
        if (home.empty()) return no_home;
        base = home + "/" + home_relative;
    }
    return base + "/drivingschool";
}

// Anything by that name counts, so a reader can say what is wrong with it (a folder, a broken link)
// instead of the game silently using its defaults.
bool present(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

} // namespace

bool holds_content(const std::string& dir) {
    std::error_code ec;
    // An empty dir is refused first, since it would otherwise test scenes in the working
    // directory. Passing the error code makes a failed lookup count as no content instead of
    // throwing.
    return !dir.empty() && fs::is_directory(fs::path(dir) / "scenes", ec);
}

ContentFound find_content_dir(const ContentLookup& where) {
    ContentFound out;
    auto explicit_choice = [&](const std::string& dir, const char* what) {
        out.tried.push_back(dir);
        if (holds_content(dir))
            out.dir = dir;
        else
            out.error = std::string("no game content in ") + dir + " (given by " + what + "; it needs a scenes/ folder)";
        return out;
    };
    if (!where.flag.empty()) return explicit_choice(where.flag, "--content");
    if (!where.environment.empty()) return explicit_choice(where.environment, "DRIVINGSCHOOL_CONTENT");

    std::vector<std::string> candidates;
    if (!where.executable.empty()) {
        // <prefix>/bin/drivingschool next to <prefix>/share/drivingschool.
        fs::path prefix = fs::path(where.executable).parent_path().parent_path();
        // /opt/g/bin/drivingschool loses its last two parts to become /opt/g, which gives
        // /opt/g/share/drivingschool.
        candidates.push_back((prefix / "share" / "drivingschool").lexically_normal().string());
    }
    if (!where.source_tree.empty()) candidates.push_back(where.source_tree);
    for (const std::string& dir : candidates) {
        out.tried.push_back(dir);
        if (holds_content(dir)) {
            out.dir = dir;
            return out;
        }
    }
    out.error = "no game content found; looked in:";
    for (const std::string& dir : out.tried)
        out.error += " " + dir;
    out.error += " (give the folder with --content DIR or DRIVINGSCHOOL_CONTENT)";
    return out;
}

ContentFound find_game_content(const std::string& flag) {
    ContentLookup where;
    where.flag = flag;
    where.environment = env("DRIVINGSCHOOL_CONTENT");
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link can't be read, executable stays empty and find_content_dir skips that candidate.
    if (!ec) where.executable = exe.string();
#ifdef DS_SOURCE_DIR
    where.source_tree = std::string(DS_SOURCE_DIR) + "/content";
#endif
    return find_content_dir(where);
}

std::string xdg_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share", "./drivingschool-data");
}
std::string xdg_state_dir() {
    return xdg_dir("XDG_STATE_HOME", ".local/state", "./drivingschool-state");
}
std::string xdg_config_dir() {
    return xdg_dir("XDG_CONFIG_HOME", ".config", "./drivingschool-config");
}

std::string find_settings_file(const std::string& name, const std::string& config_dir, const std::string& data_dir,
                               const std::string& content_dir) {
    for (const std::string* dir : {&config_dir, &data_dir, &content_dir}) {
        // An empty folder would turn the path into /name at the file system root.
        if (dir->empty()) continue;
        std::string path = *dir + "/" + name;
        if (present(path)) return path;
    }
    return {};
}

} // namespace eng
