/*
 * Measures the system memory, turns it into a quality level and stores a start mark in the
 * preferences, so later starts return before touching the level.
 */
#include "menus/QualityAdjustment.h"

#include "data/keys.h"
#include "platform/base/log.h"
#include "platform/core/world.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"

// The thresholds are tested from the smallest up, so they must stay in ascending order: 3000 fails
// 2048, passes 4096 and gives 2. Level 4 is not a result.
int QualityAdjustment::level_for(std::uint64_t m) const {
    if (m <= static_cast<std::uint64_t>(lowQualityValue)) return 1;
    if (m <= static_cast<std::uint64_t>(mediumQualityValue)) return 2;
    if (m <= static_cast<std::uint64_t>(highQualityValue)) return 3;
    return 5;
}

void QualityAdjustment::start() {
    auto& prefs = world().prefs();
    if (prefs.get_int(keys::Start) == 1) return;
    const std::uint64_t memory = eng::system_memory_mb();
    const int level = level_for(memory);
    world().quality().level = level;
    prefs.set_int(keys::Start, 1);
    eng::log_line("QualityAdjustment: " + std::to_string(memory) + " MiB of memory, quality level " +
                  std::to_string(level));
}

void QualityAdjustment::describe(eng::Describe<QualityAdjustment>& d) {
    d.field("lowQualityValue", &QualityAdjustment::lowQualityValue)
        .field("mediumQualityValue", &QualityAdjustment::mediumQualityValue)
        .field("highQualityValue", &QualityAdjustment::highQualityValue);
}
