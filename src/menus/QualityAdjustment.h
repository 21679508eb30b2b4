// Picks the graphics quality level from the device's memory once, on the first launch of the game; the
// settings panel's stored choice replaces it whenever the garage opens afterwards.
#pragma once
#include <cstdint>

#include "platform/core/describe.h"

class QualityAdjustment : public eng::Component {
public:
    // Memory thresholds in MiB: at most low → level 1, at most medium → 2, at most high → 3, above → 5.
    int lowQualityValue = 2048;
    int mediumQualityValue = 4096;
    int highQualityValue = 8192;

    // The level for a device with `memory_mb` MiB.
    int level_for(std::uint64_t memory_mb) const;

    void start() override;
    static void describe(eng::Describe<QualityAdjustment>& d);
};
