// The head-light check zone of the lessons: a few seconds after the player passes it, driving with the
// head light on is praised and paid, driving without it is penalised.
#pragma once
#include "platform/core/describe.h"

class check_car : public eng::Component {
public:
    static constexpr float kSecondRunDelay = 2.0f; // s after the entry
    static constexpr float kNoticeSeconds = 2.0f;  // `panel` shown
    static constexpr float kSampleWait = 4.0f;     // s after hiding `panel` until the lights are judged
    static constexpr float kGoodNoticeSeconds = 1.0f;
    static constexpr float kBeforePraise = 0.6f;
    static constexpr float kPraiseSeconds = 2.0f;
    static constexpr float kBeforePenalty = 0.9f;
    static constexpr float kAfterPenalty = 1.3f;
    static constexpr float kPenaltyHold = 2.0f;
    static constexpr int kCredit = 100;

    eng::Handle<eng::Object> panel;
    eng::Handle<eng::Object> panel_good;
    eng::Handle<eng::Object> xp_headLight;
    eng::Handle<eng::Object> xp_headLightGood;

    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<check_car>& d);

private:
    eng::Routine check_run(float delay);
};
