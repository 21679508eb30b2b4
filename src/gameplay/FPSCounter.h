// Optional frame-rate read-out that refreshes its figure about once every `refresh` seconds.
#pragma once
#include <string>

#include "platform/core/ui.h"

class FPSCounter : public eng::Component {
public:
    float timer = 0;                 // s left until the next refresh
    float refresh = 0.5f;            // s between refreshes
    float avgFramerate = 0;          // frames per second, whole
    std::string display = "{0} FPS"; // "{0}" is replaced by avgFramerate
    eng::Handle<eng::Text> m_Text;

    void update() override;
    static void describe(eng::Describe<FPSCounter>& d);
};
