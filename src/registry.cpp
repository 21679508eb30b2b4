// Every component type the scene files may name is registered here, in folder order: the engine's own
// components first, then the game's.
#include "ads/AdmobManager.h"
#include "ads/AdmobTestCall.h"
#include "ads/Preempt_anrs.h"
#include "gameplay/FPS.h"
#include "gameplay/FPSCounter.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/Timer.h"
#include "gameplay/demo_run.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "menus/setting_manager.h"
#include "platform/core/audio_source.h"
#include "platform/core/describe.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/frontend/dashboard_readout.h"
#include "platform/frontend/follow_camera.h"
#include "platform/minimap/minimap.h"
#include "platform/pathmove/path_mover.h"
#include "platform/physics/physics.h"
#include "platform/render/renderer.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/dont.h"
#include "vehicle/reset_pos.h"
#include "vehicle/spawn_player.h"

namespace eng {

// Fills the registry with pairs of a C++ type and the name scene files use for it. The two are
// given separately, so renaming a class leaves its key alone, while changing a string breaks the
// scenes that use the old one. A new component needs its header above and a line here.
void register_all_types() {
    // Makes a second call do nothing, so callers need not know whether the types are already
    // registered.
    static bool done = false;
    if (done) return;
    // Set before the first add, so a call arriving while the list is being filled returns as well.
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

    // src/platform/frontend
    r.add<FollowCamera>("FollowCamera");
    r.add<DashboardReadout>("DashboardReadout");

    // src/platform/minimap
    r.add<MinimapMarker>("MinimapMarker");
    r.add<MinimapView>("MinimapView");

    // src/platform/pathmove
    r.add<PathMover>("PathMover");

    // src/platform/physics
    r.add<RigidBody>("RigidBody");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<PlaneCollider>("PlaneCollider");

    // src/platform/render
    r.add<Weather>("Weather");

    // src/platform/traffic
    r.add<TrafficGroup>("TrafficGroup");
    r.add<TrafficCar>("TrafficCar");

    // src/platform/vehicle
    r.add<VehicleController>("VehicleController");
    // These three are components of their own beside the controller: they work on the player's car
    // from other objects, such as the interface object of a pedal.
    r.add<DashboardButton>("DashboardButton");
    r.add<PedalInput>("PedalInput");
    r.add<DriverAnimation>("DriverAnimation");

    // src/gameplay
    r.add<::gameManager>("gameManager");
    // The leading :: picks the game's global class. Inside namespace eng, an engine type with the
    // same name would otherwise be found first.
    r.add<::Timer>("Timer");
    r.add<::Sound_manager>("Sound_manager");
    r.add<::FPS>("FPS");
    r.add<::FPSCounter>("FPSCounter");
    r.add<::demo_run>("demo_run");

    // src/vehicle (car placement)
    r.add<spawn_player>("spawn_player");
    r.add<reset_pos>("reset_pos");
    // Written without ::, `dont` is found by looking outward from eng to the global scope, which
    // works as long as eng declares no such name itself.
    r.add<dont>("dont");

    // src/menus
    r.add<::level_manager>("level_manager");
    r.add<::setting_manager>("setting_manager");

    // src/ads
    r.add<::AdmobManager>("AdmobManager");
    r.add<::AdmobTestCall>("AdmobTestCall");
    r.add<::Preempt_anrs>("Preempt_anrs");
}

} // namespace eng
