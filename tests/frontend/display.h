// A display for the windowed tests: the one the test runs under, or a virtual one (Xvfb) started for
// this test program and stopped when it ends. When neither can be had the windowed tests skip and say
// why.
#pragma once
#include <string>

namespace test {

// True when a display can be used; otherwise `why` says what is missing.
bool ensure_display(std::string& why);
// The command prefix that runs a program under a virtual display (empty if the display is ours).
std::string display_wrapper();

} // namespace test
