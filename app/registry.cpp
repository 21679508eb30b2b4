// Every component type the scene files may name is registered here, in folder order: the engine's own
// components first, then the game's.
#include "app/registry.h"

#include "ads/AdmobManager.h"
#include "ads/AdmobTestCall.h"
#include "ads/AdsPersonlize.h"
#include "ads/Preempt_anrs.h"
#include "ads/rating_offer.h"
#include "course/CheckPoint1.h"
#include "course/MyRotater.h"
#include "course/QuadBackgroundScroll.h"
#include "course/WayPoints.h"
#include "course/intro_route.h"
#include "course/bicycle_AI.h"
#include "course/bicycle_fail.h"
#include "course/car_AI.h"
#include "course/check_car.h"
#include "course/check_for_stop.h"
#include "course/check_pointMnager.h"
#include "course/checkpoint.h"
#include "course/finish_point.h"
#include "course/learn_car.h"
#include "course/learn_checkPlayer.h"
#include "course/leve7_parking.h"
#include "course/level_route.h"
#include "course/level_template.h"
#include "course/look_car.h"
#include "course/move_car.h"
#include "course/move_obj.h"
#include "course/parking_sensor.h"
#include "course/parking_spot.h"
#include "course/reverse_parking.h"
#include "course/speed_limit.h"
#include "course/speed_limit_sign.h"
#include "course/stop.h"
#include "course/win_player.h"
#include "crosspromo/IAS_Handler.h"
#include "crosspromo/IAS_Manager.h"
#include "crosspromo/JarLoader.h"
#include "data/scenes.h"
#include "gameplay/FPS.h"
#include "gameplay/FPSCounter.h"
#include "gameplay/Rotator.h"
#include "gameplay/Sound_manager.h"
#include "gameplay/Timer.h"
#include "gameplay/demo_run.h"
#include "gameplay/gameManager.h"
#include "menus/QualityAdjustment.h"
#include "menus/car_paint.h"
#include "menus/level_manager.h"
#include "menus/player_selection.h"
#include "menus/controls_tab.h"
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
#include "platform/roads/road_world.h"
#include "platform/traffic/traffic_system.h"
#include "platform/vehicle/vehicle_controller.h"
#include "vehicle/dashboard.h"
#include "vehicle/dont.h"
#include "vehicle/hand_break.h"
#include "vehicle/pre_drive_check.h"
#include "vehicle/remove_cruse.h"
#include "vehicle/reset_pos.h"
#include "vehicle/spawn_player.h"

namespace eng {

// Each string below is the name a scene file uses for the type, and the template argument is the
// class behind it. The two are tied together only here, so a class can be renamed in C++ while its
// string stays, but changing a string cuts off the scenes that use it. The level expander is set
// ahead of the early return, so it is in place after every call, even one that finds the registry
// already filled.
void register_all_types(Registry& r) {
    eng::set_level_expander(&course::expand_level);
    // "Rect" is the first name added below and stands for the whole list: once it is found,
    // nothing more is added. A registry that got "Rect" from elsewhere would therefore miss all
    // the other types, and a new type has to be added after this line.
    if (r.find("Rect")) return;

    // src/platform/core
    r.add<Rect>("Rect");
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Button>("Button");
    r.add<Slider>("Slider");
    r.add<InputField>("InputField");
    r.add<Panel>("Panel");
    r.add<ToggleButton>("ToggleButton");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<Light>("Light");
    r.add<Animator>("Animator");
    r.add<MeshRenderer>("MeshRenderer");

    // src/platform/frontend
    r.add<FollowCamera>("FollowCamera");
    r.add<DashboardReadout>("DashboardReadout");
    r.add<DashboardLamp>("DashboardLamp");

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
    // RoadWorld is declared in platform/roads, not in platform/traffic, though it is listed with
    // the traffic types.
    r.add<RoadWorld>("RoadWorld");
    r.add<TrafficCar>("TrafficCar");

    // src/platform/vehicle
    r.add<VehicleController>("VehicleController");
    r.add<DashboardButton>("DashboardButton");
    r.add<PedalInput>("PedalInput");
    r.add<DriverAnimation>("DriverAnimation");
    r.add<VehicleModel>("VehicleModel");

    // src/gameplay
    r.add<::gameManager>("gameManager");
    // The leading :: picks the game's class from the global namespace. This function sits inside
    // eng, where a bare name would find an engine type of the same name first.
    r.add<::Timer>("Timer");
    r.add<::Sound_manager>("Sound_manager");
    r.add<::FPS>("FPS");
    r.add<::FPSCounter>("FPSCounter");
    r.add<::demo_run>("demo_run");

    // src/vehicle (car placement)
    r.add<::spawn_player>("spawn_player");
    r.add<::reset_pos>("reset_pos");
    r.add<::dont>("dont");

    // src/vehicle (cockpit and turn rules)
    r.add<::hand_break>("hand_break");
    // Some names here and below have unusual spellings, such as remove_cruse, check_pointMnager
    // and leve7_parking. They are identifiers that have to match the scene files letter for
    // letter, so tidying one here alone would break the match.
    r.add<::remove_cruse>("remove_cruse");
    r.add<::pre_drive_check>("pre_drive_check");
    ::dashboard::install();

    // src/course
    r.add<::level_route>("level_route");
    r.add<::speed_limit>("speed_limit");
    r.add<::speed_limit_sign>("speed_limit_sign");
    r.add<::stop>("stop");
    r.add<::check_for_stop>("check_for_stop");
    // checkpoint, CheckPoint1 and check_pointMnager are three separate classes, each with its own
    // header. The similar names are not aliases, and swapping one for another puts a different
    // component in the scene.
    r.add<::checkpoint>("checkpoint");
    r.add<::CheckPoint1>("CheckPoint1");
    r.add<::finish_point>("finish_point");
    r.add<::learn_car>("learn_car");
    r.add<::learn_checkPlayer>("learn_checkPlayer");
    r.add<::check_pointMnager>("check_pointMnager");
    r.add<::win_player>("win_player");
    r.add<::leve7_parking>("leve7_parking");
    r.add<::reverse_parking>("reverse_parking");
    r.add<::parking_sensor>("parking_sensor");
    r.add<::parking_spot>("parking_spot");
    r.add<::car_AI>("car_AI");
    r.add<::bicycle_AI>("bicycle_AI");
    r.add<::bicycle_fail>("bicycle_fail");
    r.add<::move_obj>("move_obj");
    r.add<::check_car>("check_car");
    r.add<::WayPoints>("WayPoints");
    r.add<::move_car>("move_car");
    r.add<::look_car>("look_car");
    r.add<::intro_route>("intro_route");
    // Rotator comes from gameplay/Rotator.h although it is listed among the course types;
    // MyRotater is a class of its own from the course folder.
    r.add<::Rotator>("Rotator");
    r.add<::MyRotater>("MyRotater");
    r.add<::QuadBackgroundScroll>("QuadBackgroundScroll");

    // src/menus
    r.add<::level_manager>("level_manager");
    r.add<::setting_manager>("setting_manager");
    r.add<::controls_tab>("controls_tab");
    r.add<::player_selection>("player_selection");
    r.add<::QualityAdjustment>("QualityAdjustment");
    r.add<::car_paint>("car_paint");

    // src/ads
    r.add<::AdmobManager>("AdmobManager");
    r.add<::AdmobTestCall>("AdmobTestCall");
    r.add<::Preempt_anrs>("Preempt_anrs");
    r.add<::rating_offer>("rating_offer");
    r.add<::AdsPersonlize>("AdsPersonlize");

    // src/crosspromo
    r.add<::IAS_Manager>("IAS_Manager");
    r.add<::IAS_Handler>("IAS_Handler");
    r.add<::JarLoader>("JarLoader");
}

// Both run_headless and run_windowed take their setup from here, so a scene finds the same
// component types with or without a window. Calling this registers nothing yet; it only fills in
// what the engine is to use.
GameSetup game_setup() {
    GameSetup g;
    // register_all_types has two overloads. The lambda picks the one that takes a registry, so the
    // types go into the registry the engine passes in and not straight into the process-wide one.
    g.register_types = [](Registry& r) { register_all_types(r); };
    g.build_list = scenes::build_list();
    g.fallback_scene = scenes::fallback;
    // The same tag CarTrace::describe searches for, so the engine and the trace mean the same car.
    g.player_tag = scenes::player_tag;
    return g;
}

} // namespace eng
