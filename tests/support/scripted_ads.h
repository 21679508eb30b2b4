// An ads network whose every answer the test decides. It records each load (format, ad unit, extras
// in order), answers it as scripted or holds it until told, and puts full-screen ads "on screen" until
// the test earns their reward and closes them. Answers go through the main queue like a real
// network's, so a test drains it (eng::drain_main_queue) to see them.
#pragma once
#include "platform/ads/ads.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class ScriptedAds final : public AdsNetwork {
public:
    enum class Answer { hold, succeed, fail };
    enum class LoadState { held, succeeded, failed, cancelled };

    struct LoadRecord {
        AdFormat format = AdFormat::Interstitial;
        std::string unit_id;
        std::vector<std::pair<std::string, std::string>> extras;
        std::shared_ptr<AdHandle> ad;
        LoadState state = LoadState::held;
        std::string extra(std::string_view key) const; // "" when absent
    };

    // How loads are answered when nothing is queued for them: held by default.
    void answer_loads_with(Answer answer, std::string message = "scripted failure");
    // Answers for the next loads, in order, before the default applies again.
    void queue_answer(Answer answer, std::string message = "scripted failure");

    const std::vector<LoadRecord>& loads() const { return loads_; }
    // Indices into loads() of the loads of one format, in order.
    std::vector<std::size_t> loads_of(AdFormat format) const;
    // Answers a held load.
    void succeed(std::size_t load_index);
    void fail(std::size_t load_index, std::string message = "scripted failure");
    void succeed_all_held();

    // The next accepted show is refused with this message instead (the ad stays loaded).
    void refuse_next_show(std::string message);
    // The full-screen ad on screen, if any, and every ad shown so far in order.
    std::shared_ptr<AdHandle> on_screen() const { return on_screen_; }
    const std::vector<std::shared_ptr<AdHandle>>& shown() const { return shown_; }
    // The player watched the ad on screen to the end: it reports the reward.
    void earn_reward(AdReward reward = {"coins", 10});
    // The player closed the ad on screen: it reports closed and leaves the screen.
    void close_on_screen();
    void pay_on_screen(AdPaidValue value);

    int initialise_calls() const { return initialise_calls_; }
    void set_test_unit_id(AdFormat format, std::string id);

    void initialise(std::function<void()> on_done) override;
    std::string test_unit_id(AdFormat format) const override;

protected:
    void start_load(const std::shared_ptr<AdHandle>& ad, const AdRequest& request) override;
    std::optional<std::string> start_show(const std::shared_ptr<AdHandle>& ad) override;
    void released(AdHandle& ad) override;

private:
    struct Scripted {
        Answer answer;
        std::string message;
    };
    void answer(std::size_t index, const Scripted& how);

    std::vector<LoadRecord> loads_;
    std::deque<Scripted> queued_;
    Scripted default_{Answer::hold, ""};
    std::optional<std::string> refuse_show_;
    std::shared_ptr<AdHandle> on_screen_;
    std::vector<std::shared_ptr<AdHandle>> shown_;
    int initialise_calls_ = 0;
    std::string test_ids_[4] = {"scripted-test/interstitial", "scripted-test/banner",
                                "scripted-test/rewarded", "scripted-test/rewarded-interstitial"};
};

} // namespace eng
