// Level templates: content/levels/<place>/<name>.json places a level's spawn, route, rule zones, hazards,
// parked cars and finish by road position (road, s along it, a lane or t across it) on the place's road
// network. When a scene names a template, it is resolved here into the level object's route and its
// children (zones from content/prefabs/), so the same level follows its roads wherever they are drawn.
//
// A template that names a road the network lacks, puts a zone off the road, has no finish (outside free
// drives) or a route no lane leads along is refused; each problem names the file and the place in it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/describe.h"

namespace course {

// The scene loader's hook: `name` is "city/05" for content/levels/city/05.json. A template resolved once
// is kept for the process with its text, and handed out again while the file reads the same (a scene
// loads every level of its lists each time); a changed file is resolved anew, a refused one every time.
std::shared_ptr<const eng::Json> expand_level(const std::string& name, const std::string& content_dir,
                                              std::vector<std::string>& problems);

// The same for a template already read (tests), `label` naming it in the problems.
std::optional<eng::Json> resolve_level(const eng::Json& level, const std::string& label, const std::string& content_dir,
                                       std::vector<std::string>& problems);

} // namespace course
