// Every component type the scene files may name is registered here, in folder order: the engine's own
// components first, then the game's.
#include "platform/core/audio_source.h"
#include "platform/core/describe.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/frontend/follow_camera.h"
#include "platform/render/renderer.h"

namespace eng {

void register_all_types() {
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = registry();

    // src/platform/core
    r.add<Rect>("Rect");
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Button>("Button");
    r.add<Slider>("Slider");
    r.add<InputField>("InputField");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<Light>("Light");
    r.add<Animator>("Animator");
    r.add<MeshRenderer>("MeshRenderer");

    // src/platform/frontend, src/platform/render
    r.add<FollowCamera>("FollowCamera");
    r.add<Weather>("Weather");
}

} // namespace eng
