// The review service on the desktop: there is no store sheet to bring up, so a flow is granted,
// launched into nothing and finished at once. The counters let the game's rating paths be checked.
#include "platform/ads/ads.h"

#include "platform/base/log.h"
#include "platform/base/main_thread.h"

#include <algorithm>

namespace eng {

void DesktopReview::request_review_flow(FlowReady done) {
    ++requests_;
    if (!failure_.empty()) {
        log_line("review: review flow requested; refused: " + failure_);
        if (done) post_to_main([done = std::move(done), error = failure_] { done(std::nullopt, error); });
        return;
    }
    const ReviewFlow flow{next_ticket_++};
    open_tickets_.push_back(flow.ticket);
    log_line("review: review flow " + std::to_string(flow.ticket) + " requested");
    if (done) post_to_main([done = std::move(done), flow] { done(flow, ""); });
}

void DesktopReview::launch_review_flow(const ReviewFlow& flow, std::function<void()> done) {
    ++launches_;
    auto it = std::find(open_tickets_.begin(), open_tickets_.end(), flow.ticket);
    if (it == open_tickets_.end()) {
        log_line("review: launch of review flow " + std::to_string(flow.ticket) +
                 ", which was never granted or is used up; nothing to show");
    } else {
        open_tickets_.erase(it);
        log_line("review: review flow " + std::to_string(flow.ticket) +
                 " launched; the desktop has no store to rate in, so nothing opens");
    }
    if (done) post_to_main(std::move(done));
}

std::unique_ptr<DesktopReview> make_desktop_review() {
    return std::make_unique<DesktopReview>();
}

} // namespace eng
