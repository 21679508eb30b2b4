// A route checkpoint: hands the highlight of the next target, on the minimap and in the world, from this
// checkpoint to the following one. Entry 0 of `check_points` is this checkpoint's marker object, entry 1
// the next one's; each carries a minimap marker and a world-space sprite (a MeshRenderer on it or below).
#pragma once
#include <vector>

#include "platform/core/audio_source.h"

class checkpoint : public eng::Component {
public:
    std::vector<eng::Handle<eng::Object>> check_points;
    eng::Handle<eng::AudioSource> checkPointSound;

    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<checkpoint>& d);
};
