/*
 * Sends the start and stop calls to the watchdog class through the bridge.
 */
#include "ads/AdHandler.h"

#include "platform/bridge/bridge.h"

void AdHandler::ShowAd() {
    eng::call_static(eng::kWatchdogClass, "start");
}
void AdHandler::FinalizeAdSequence() {
    eng::call_static(eng::kWatchdogClass, "stop");
}
