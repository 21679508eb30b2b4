/*
 * The player's entry shows a notice and starts two timed routines, each of which samples the head
 * light once and then plays the praise or penalty sequence. Both routines share the same panels,
 * so the later one can show or hide what the earlier one is using.
 */
#include "course/check_car.h"

#include "gameplay/rules.h"
#include "vehicle/dashboard.h"

void check_car::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    rules::show(panel, true);
    // Two independent runs judge the lights twice, 2 s apart.
    start_routine(check_run(0));
    start_routine(check_run(kSecondRunDelay));
}

// The light is judged 6 s after entry in the first run (2 + 4) and 8 s after it in the second (2 +
// 2 + 4).
eng::Routine check_car::check_run(float delay) {
    if (delay > 0) co_await eng::wait(delay);
    co_await eng::wait(kNoticeSeconds);
    rules::show(panel, false);
    co_await eng::wait(kSampleWait);
    if (dashboard::head_light) {
        rules::show(xp_headLightGood, true);
        co_await eng::wait(kGoodNoticeSeconds);
        rules::show(xp_headLightGood, false);
        co_await eng::wait(kBeforePraise);
        rules::show(panel_good, true);
        co_await eng::wait(kPraiseSeconds);
    } else {
        co_await eng::wait(kBeforePenalty);
        rules::show(xp_headLight, true);
        rules::take_credit(kCredit, "check_car");
        co_await eng::wait(kAfterPenalty);
        co_await eng::wait(kPenaltyHold);
    }
    // Both outcomes end by paying back: the lights-off penalty is only a scare.
    if (panel_good.is_set()) {
        // With the light on at both samples, one entry adds 100 twice.
        rules::add_credit(kCredit, "check_car");
        rules::show(panel_good, false);
    }
}

void check_car::describe(eng::Describe<check_car>& d) {
    d.field("panel", &check_car::panel)
        .field("panel_good", &check_car::panel_good)
        .field("xp_headLight", &check_car::xp_headLight)
        .field("xp_headLightGood", &check_car::xp_headLightGood);
}
