// Turns a road network into the place the player drives through: road and kerb meshes with lane
// markings, junction surfaces, terrain, seeded scenery, static colliders and minimap shapes, cut into
// square chunks so the renderer can cull and switch detail per chunk.
#pragma once
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/render/gltf.h"
#include "platform/roads/road_network.h"

namespace gen {

// What a chunk's meshes hold; the runtime draws `base` always, `detail` near the camera, `glow` at night
// and one of the sign faces by the player's speed unit; `collide` becomes the static collider.
enum class Layer { Base, Detail, Glow, Kmh, Mph, Collide };
inline constexpr int kLayers = 6;
const char* layer_name(Layer l);

struct BoxCollider {
    eng::Vec3 centre, size; // m, world
    float yaw = 0;          // degrees about Y
    std::string tag;
};

struct World {
    std::string place;
    float chunk_size = 100; // m
    std::map<std::pair<int, int>, std::array<eng::MeshData, kLayers>> chunks;
    std::vector<BoxCollider> boxes;
    std::vector<eng::Vec3> lamps; // bulbs, world
    struct Parked {
        eng::Vec3 foot;
        float yaw = 0; // degrees
        std::string colour;
    };
    std::vector<Parked> parked;
    struct Shape {
        float width = 0;
        std::vector<eng::Vec2> points; // x, z
    };
    std::vector<Shape> minimap;
    eng::Vec2 extent_min{}, extent_max{};
};

// `overlays` are networks laid over this place (its race track): the land is kept clear for them.
World build_world(const eng::roads::RoadNetwork& net,
                  const std::vector<const eng::roads::RoadNetwork*>& overlays = {});
// <dir>/<place>.glb and <dir>/<place>.world.json; false with the reason in `error`.
bool write_world(const World& w, const std::string& dir, std::string& error);

} // namespace gen
