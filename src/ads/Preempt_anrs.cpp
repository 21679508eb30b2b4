#include "ads/Preempt_anrs.h"

#include "platform/bridge/bridge.h"
#include "platform/core/log.h"

void Preempt_anrs::start() {
    eng::call_static(eng::watchdog_class, "create");
    eng::call_static(eng::watchdog_class, "start");
}

void Preempt_anrs::OnTestButtonClicked() {
    eng::call_static(eng::watchdog_class, "start");
    eng::log_line("called");
    eng::call_static(eng::watchdog_class, "generateANROnMainThreadTEST");
}

void Preempt_anrs::describe(eng::Describe<Preempt_anrs>& d) {
    d.op("OnTestButtonClicked", &Preempt_anrs::OnTestButtonClicked);
}
