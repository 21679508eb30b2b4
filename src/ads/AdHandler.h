// Brackets an advert with the phone's main-thread watchdog: started when an advert sequence begins,
// stopped when it ends. Nothing in the game creates one yet.
#pragma once

class AdHandler {
public:
    void ShowAd();
    void FinalizeAdSequence();
};
