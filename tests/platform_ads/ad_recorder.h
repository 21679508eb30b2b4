// Subscribes to every event of an ad and writes them down as short words, so a test compares the
// whole sequence in one expectation.
#pragma once
#include "platform/ads/ads.h"

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace eng::testing {

struct AdRecorder {
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;

    void attach(AdHandle& ad) {
        ad.events.loaded.subscribe([this] { note("loaded"); });
        ad.events.failed_to_load.subscribe([this](const std::string& m) { note("failed_to_load:" + m); });
        ad.events.opening.subscribe([this] { note("opening"); });
        ad.events.closed.subscribe([this] { note("closed"); });
        ad.events.failed_to_show.subscribe([this](const std::string& m) { note("failed_to_show:" + m); });
        ad.events.paid.subscribe([this](const AdPaidValue& v) { note("paid:" + v.currency_code); });
        ad.events.earned_reward.subscribe([this](const AdReward& r) {
            std::ostringstream s;
            s << "reward:" << r.type << ":" << r.amount;
            note(s.str());
        });
    }
    void note(std::string e) {
        events.push_back(std::move(e));
        threads.push_back(std::this_thread::get_id());
    }
    void clear() {
        events.clear();
        threads.clear();
    }
};

using Events = std::vector<std::string>;

} // namespace eng::testing
