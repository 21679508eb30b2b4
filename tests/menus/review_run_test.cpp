// The built game's review sheet, reached from the garage by a script: a sent review is kept with the
// analytics events and listed by `drivingschool analytics`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "support/test_world.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReviewRun, ASentReviewIsListedWithTheAnalyticsEvents) {
    const std::string dir = test::temp_dir("review_run");
    const std::string bin = std::string(DS_BINARY_DIR) + "/drivingschool";
    const std::string run = bin + " --headless --scene Player_selection --seconds 3 --data-dir " + dir +
                            "/data --script " + test::content_dir() + "/scripts/garage_review.txt > " + dir +
                            "/run.log 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << read_file(dir + "/run.log");
    const std::string log = read_file(dir + "/run.log");
    EXPECT_NE(log.find("review: review sent with 4 stars"), std::string::npos) << log;

    const std::string summary = bin + " analytics --data-dir " + dir + "/data > " + dir + "/summary.txt 2>&1";
    ASSERT_EQ(std::system(summary.c_str()), 0);
    const std::string out = read_file(dir + "/summary.txt");
    EXPECT_NE(out.find("InAppReview: 1\n  Comment=Clear lessons: 1\n  Stars=4: 1"), std::string::npos) << out;
}

} // namespace
