// Puts its object back into a fixed local pose under its parent every time it is enabled.
#pragma once
#include "platform/core/describe.h"

struct reset_pos : eng::Component {
    static constexpr eng::Vec3 kLocalPosition{-0.6590004f, 0.161f, -0.219982f}; // m
    static constexpr eng::Vec3 kLocalEuler{0, -156.561f, 0};                    // degrees

    void on_enable() override;
    static void describe(eng::Describe<reset_pos>&) {}
};
