/*
 * Sends create and then start to the watchdog class through static calls; the test button sends
 * start again before asking for the deliberate stall.
 */
#include "ads/Preempt_anrs.h"

#include "platform/base/log.h"
#include "platform/bridge/bridge.h"

void Preempt_anrs::start() {
    eng::call_static(eng::kWatchdogClass, "create");
    eng::call_static(eng::kWatchdogClass, "start");
}

void Preempt_anrs::OnTestButtonClicked() {
    eng::call_static(eng::kWatchdogClass, "start");
    eng::log_line("called");
    eng::call_static(eng::kWatchdogClass, "generateANROnMainThreadTEST");
}

void Preempt_anrs::describe(eng::Describe<Preempt_anrs>& d) {
    d.op("OnTestButtonClicked", &Preempt_anrs::OnTestButtonClicked);
}
