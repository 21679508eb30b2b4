// Starts the phone's main-thread watchdog with the first scene, so a stalled frame loop is reported.
#pragma once
#include "platform/core/describe.h"

class Preempt_anrs : public eng::Component {
public:
    void start() override;
    // A button for proving the watchdog speaks: stalls the main thread on purpose.
    void OnTestButtonClicked();
    static void describe(eng::Describe<Preempt_anrs>& d);
};
