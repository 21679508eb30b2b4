/*
 * Plays an ad network from a script: each load is recorded, then answered at once from the queue
 * or the default, or left held until the test answers it by index. A load leaves the held state
 * once, by success, failure or release. Shows are separate: one ad at a time occupies the screen,
 * and rewards, payments and closing act on that ad.
 */
#include "support/scripted_ads.h"

#include "platform/base/main_thread.h"

#include <gtest/gtest.h>

namespace eng {

std::string ScriptedAds::LoadRecord::extra(std::string_view key) const {
    // Searches from the back, so the last of duplicate keys wins: a=1 then a=2 gives 2.
    for (auto it = extras.rbegin(); it != extras.rend(); ++it)
        if (it->first == key) return it->second;
    return "";
}

void ScriptedAds::answer_loads_with(Answer answer, std::string message) {
    default_ = {answer, std::move(message)};
}

void ScriptedAds::queue_answer(Answer answer, std::string message) {
    queued_.push_back({answer, std::move(message)});
}

std::vector<std::size_t> ScriptedAds::loads_of(AdFormat format) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < loads_.size(); ++i)
        if (loads_[i].format == format) out.push_back(i);
    return out;
}

void ScriptedAds::answer(std::size_t index, const Scripted& how) {
    auto& rec = loads_[index];
    // The record stays held, so succeed() or fail() can still answer it later.
    if (how.answer == Answer::hold) return;
    if (how.answer == Answer::succeed) {
        rec.state = LoadState::succeeded;
        deliver_loaded(rec.ad);
    } else {
        rec.state = LoadState::failed;
        deliver_failed_to_load(rec.ad, how.message);
    }
}

void ScriptedAds::succeed(std::size_t load_index) {
    ASSERT_LT(load_index, loads_.size()) << "no load number " << load_index;
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_EQ(loads_[load_index].state, LoadState::held)
        << "load " << load_index << " was already answered or cancelled";
    answer(load_index, {Answer::succeed, ""});
}

void ScriptedAds::fail(std::size_t load_index, std::string message) {
    ASSERT_LT(load_index, loads_.size()) << "no load number " << load_index;
    ASSERT_EQ(loads_[load_index].state, LoadState::held)
        << "load " << load_index << " was already answered or cancelled";
    answer(load_index, {Answer::fail, std::move(message)});
}

void ScriptedAds::succeed_all_held() {
    for (std::size_t i = 0; i < loads_.size(); ++i)
        if (loads_[i].state == LoadState::held) answer(i, {Answer::succeed, ""});
}

void ScriptedAds::refuse_next_show(std::string message) {
    refuse_show_ = std::move(message);
}

void ScriptedAds::earn_reward(AdReward reward) {
    ASSERT_TRUE(on_screen_) << "no ad is on screen to earn a reward from";
    deliver_reward(on_screen_, std::move(reward));
}

void ScriptedAds::close_on_screen() {
    ASSERT_TRUE(on_screen_) << "no ad is on screen to close";
    // Delivery needs the handle, so it comes before the reset.
    deliver_closed(on_screen_);
    on_screen_.reset();
}

void ScriptedAds::pay_on_screen(AdPaidValue value) {
    ASSERT_TRUE(on_screen_) << "no ad is on screen to pay for";
    deliver_paid(on_screen_, std::move(value));
}

void ScriptedAds::set_test_unit_id(AdFormat format, std::string id) {
    test_ids_[static_cast<int>(format)] = std::move(id);
}

void ScriptedAds::initialise(std::function<void()> on_done) {
    ++initialise_calls_;
    // Posted, not called, so the callback runs only when the main queue is drained.
    if (on_done) post_to_main(std::move(on_done));
}

std::string ScriptedAds::test_unit_id(AdFormat format) const {
    return test_ids_[static_cast<int>(format)];
}

void ScriptedAds::start_load(const std::shared_ptr<AdHandle>& ad, const AdRequest& request) {
    // Recorded first because answer() finds the load by its index.
    loads_.push_back(LoadRecord{ad->format(), ad->unit_id(), request.extras(), ad, LoadState::held});
    // With one queued failure and a holding default, the first load fails and the second stays
    // held.
    Scripted how = default_;
    if (!queued_.empty()) {
        how = std::move(queued_.front());
        queued_.pop_front();
    }
    answer(loads_.size() - 1, how);
}

std::optional<std::string> ScriptedAds::start_show(const std::shared_ptr<AdHandle>& ad) {
    // The exchange clears the message, so one refusal is spent per call, even while another ad is
    // up.
    if (refuse_show_) return std::exchange(refuse_show_, std::nullopt);
    if (on_screen_) return "another ad is on screen";
    on_screen_ = ad;
    shown_.push_back(ad);
    deliver_opening(ad);
    return std::nullopt;
}

void ScriptedAds::released(AdHandle& ad) {
    // The record's shared pointer keeps the handle alive, so no other ad can reuse its address and
    // match here.
    for (auto& rec : loads_)
        if (rec.ad.get() == &ad && rec.state == LoadState::held) rec.state = LoadState::cancelled;
}

} // namespace eng
