// Work handed to the main thread by background threads (ad-network events, finished web requests,
// upload results). The frame loop drains the queue once a frame, before the due planned calls run.
#pragma once
#include <functional>

namespace eng {

void post_to_main(std::function<void()> task);

// Runs every task posted so far, in posting order. Called by the frame loop (and by tests).
void drain_main_queue();

} // namespace eng
