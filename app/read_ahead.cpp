#include "app/read_ahead.h"

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "gameplay/run_choice.h"
#include "platform/base/json_depth.h"
#include "platform/roads/road_world.h"

std::future<void> read_first_places_ahead(const AppOptions& o) {
    const std::string scene = scene_for(o);
    if (scene.empty() || o.content_dir.empty()) return {};
    std::string error;
    std::optional<RunChoice> run = o.run.empty() ? std::nullopt : parse_run(o.run, error);
    if (!o.run.empty() && !run) return {}; // the run is refused later, with its message
    // Where World::scene_path looks; the world does not exist yet.
    const std::string path = o.content_dir + "/scenes/" + scene + ".json";
    return std::async(std::launch::async, [path, run, content = o.content_dir, meshes = !o.headless] {
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        // A scene the loader will refuse is not guessed from; the load gives the reason.
        if (!eng::json_depth_error(text).empty()) return;
        const eng::Json doc = eng::Json::parse(text, nullptr, false);
        if (doc.is_discarded()) return;
        for (const std::string& place : places_shown_first(run, doc))
            eng::read_place_ahead(content, place, meshes);
    });
}
