// The analytics service the ad manager reports button presses, level outcomes and rewards to.
// The working service keeps the events in a store in the data directory and, when an upload address is
// configured in analytics.json, sends them on in batches from a background thread and removes what the
// server took. Either way the store keeps a bounded history ("keep_events", "keep_days" in the same file):
// past either bound the oldest events go first.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

enum class DependencyStatus { Available, UnavailableOther };

using EventParams = std::vector<std::pair<std::string, std::string>>; // order is kept

class Analytics {
public:
    virtual ~Analytics() = default;
    // Start-up readiness check: the completion runs on the main thread with the status.
    virtual void check_dependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void log_event(const std::string& name, const EventParams& params) = 0;
};

// Never blocks the frame on the store or the network. Available once the store in data_dir opened;
// when it cannot be opened, events are kept in memory for the run and the check reports UnavailableOther.
// Destroying it stores every event logged so far and stops the upload.
// Its upload settings (analytics.json) come from config_dir first, then data_dir.
std::unique_ptr<Analytics> make_local_analytics(const std::string& data_dir, const std::string& config_dir = "");

// The `drivingschool analytics` command: counts of the stored events by name and, per name, by
// parameter name=value, plus how many still wait for upload. Prints to stdout; returns the exit code.
int run_analytics_summary(const std::string& data_dir);

} // namespace eng
