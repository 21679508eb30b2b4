// A generated place in the scene: the object carrying a RoadWorld becomes the place built from
// content/worlds/<place>.xodr (meshes, static colliders, lamps), loaded when the object is first switched
// on. Each chunk draws its base always and its detail only near the camera; the lamps' glow and a few real
// lights round the camera come on when the scene has no sun (night and rain); the speed-limit signs show
// the player's unit.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/render/gltf.h"
#include "platform/roads/road_network.h"

namespace eng {

struct Light;

// The generated files of a place: <place>.glb and <place>.world.json beside the network in the content
// folder, or in the build's generated folder. Empty when neither exists.
std::string generated_world_file(const std::string& content_dir, const std::string& file);

// The meshes of a place's .glb, read once per process and kept: the renderer and the colliders share them.
// Main thread; waits for a read ahead of the place still under way.
const std::vector<NamedMesh>* world_meshes(const std::string& content_dir, const std::string& place,
                                           std::string& error);

// Starts reading a place's generated files on a worker thread, so that they are in memory by the time the
// place is switched on (a launch reads the first place while the window opens). Any thread; a place read
// or being read is left alone, and a place that does not exist is no error here (the load reports it).
// Without `meshes` the drawn meshes are left on the disk: a headless run never draws them, and they are
// most of a place's bytes.
void read_place_ahead(const std::string& content_dir, const std::string& place, bool meshes = true);

struct RoadWorld : Component {
    std::string place;         // content/worlds/<place>.xodr
    float lod_distance = 0;    // m beyond which a chunk drops its detail; 0 takes the place's own
    bool speed_in_mph = false; // the face the speed-limit signs show
    int night_lights = 6;      // street lamps round the camera that light the road at night

    const roads::RoadNetwork* network() const { return network_; }
    bool loaded() const { return loaded_; }
    bool night() const { return night_; }
    int chunk_count() const { return int(chunks_.size()); }
    int chunks_in_detail() const;
    // Every lamp bulb of the place (world, m).
    const std::vector<Vec3>& lamps() const { return lamps_; }
    struct Shape {
        float width = 0;          // m
        std::vector<Vec2> points; // world x, z
    };
    // The roads as the minimap draws them.
    const std::vector<Shape>& minimap_shapes() const { return shapes_; }
    // The parked cars of the place (tagged "standing_cars"); those in a road user's way are switched off.
    const std::vector<Handle<Object>>& parked_cars() const { return parked_; }

    ~RoadWorld() override;
    void awake() override;
    void on_enable() override;
    void update() override;
    static void describe(Describe<RoadWorld>& d);
    // Grows whenever a place loads, is switched on or goes, anywhere: what waits for a place to come
    // looks again then (a place switched on while its RoadWorld is switched off tells nothing).
    static std::uint64_t changes() { return changes_; }

private:
    struct Chunk {
        Vec3 centre{};
        float radius = 0;
        Object* detail = nullptr;
        Object* glow = nullptr;
        Object* kmh = nullptr;
        Object* mph = nullptr;
        bool near = true;
    };
    void load();
    // Which chunks are near enough to the eye for their detail. A chunk can only change sides once the
    // eye has travelled as far as it stood from the edge of the detail distance, so each look measures
    // again only the chunks whose turn has come: in a city of hundreds, a handful by the road driven.
    void look_at_chunks(Vec3 eye, float lod);
    void place_lights(Vec3 eye);
    void clear_crossings();
    std::vector<Handle<Object>> parked_;
    const roads::RoadNetwork* network_ = nullptr;
    std::vector<Chunk> chunks_;
    std::vector<double> recheck_at_; // by chunk: the eye's travel from which it may have changed sides
    // By run of kChunkRun chunks, the soonest of their turns: a look reads the turns of the runs whose
    // soonest has come only, a handful of lines of the place's rather than all of them.
    std::vector<double> run_recheck_at_;
    double travelled_ = 0; // m the eye went from look to look since the detail distance was set
    Vec3 looked_from_{};
    float looked_lod_ = -1; // the detail distance of the last look; any other measures every chunk
    std::vector<Vec3> lamps_;
    std::vector<Shape> shapes_;
    std::vector<Light*> lights_;
    float place_lod_ = 90;
    bool loaded_ = false, night_ = false, mph_shown_ = false, first_ = true;
    int frame_ = 0;
    static inline std::uint64_t changes_ = 0;
};

} // namespace eng
