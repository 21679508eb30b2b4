// The garage's "rate the game" and "write a review" controls. The ad manager that answers them came
// from the first screen and outlives the garage, so the scene's buttons cannot point at it; this
// component hands their presses to `AdmobManager.instance`.
#pragma once
#include "platform/core/describe.h"

class rating_offer : public eng::Component {
public:
    void ShowTheReview();
    void StartInAppReview();

    static void describe(eng::Describe<rating_offer>& d);
};
