// Watches the player's steering: a full turn while moving is a turn at a junction and is judged against
// the indicator the player switched on. It also ends the level when the car hits a standing car or a
// pedestrian.
#pragma once
#include "platform/vehicle/vehicle_controller.h"

class remove_cruse : public eng::Component {
public:
    static constexpr float kFullLock = 0.89f; // |steeringInput| from here to 1 is a full turn
    static constexpr int kMovingAbove = 2;    // km/h, whole
    static constexpr int kTurnCredit = 50;    // credit won by a signalled turn, lost by another
    static constexpr float kPanelSeconds = 1.5f;
    static constexpr float kIndicatorOffDelay = 2.0f;
    static constexpr float kHoldSeconds = 3.0f; // a judged side rests this long
    static constexpr float kStandingCarLossDelay = 1.0f;
    static constexpr float kPedestrianLossDelay = 0.3f;

    eng::Handle<eng::VehicleController> player;
    bool once = true;
    bool isMistakeLeft = false;
    bool isMistakeRight = false;
    eng::Handle<eng::Object> collusionobj;

    void checking_LeftTurn();
    void checking_RightTurn();
    void turnOff_indicator();
    void removegood_panel();
    void removebad_panel();
    void calling_looseGame();

    void awake() override;
    void start() override;
    void update() override;
    void on_collision_enter(const eng::Collision& c) override;
    static void describe(eng::Describe<remove_cruse>& d);

private:
    void judge_turn(bool signalled, bool& hold, const char* hold_timer);
};
