// Turns its object by fixed angles every frame; the speed follows the frame rate.
#pragma once
#include "platform/core/describe.h"

class MyRotater : public eng::Component {
public:
    float x = 0, y = 0, z = 0; // degrees per frame

    void update() override;
    static void describe(eng::Describe<MyRotater>& d);
};
