// Cases a test leaves out where this system cannot make them, said at the
// test's end as a skip with their reasons: a run on a system that makes
// every case, as CI's, takes a skip for a failure, and so sees a probe that
// wrongly says no.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class left_out {
public:
    void add(const std::string& why)
    {
        if (std::find(whys_.begin(), whys_.end(), why) == whys_.end()) {
            whys_.push_back(why);
        }
    }

    // Marks the test skipped, naming every reason, if any case was left out.
    void say() const
    {
        if (whys_.empty()) {
            return;
        }
        std::string said = "cases left out: ";
        for (const std::string& why : whys_) {
            said += why == whys_.front() ? why : "; " + why;
        }
        GTEST_SKIP() << said;
    }

private:
    std::vector<std::string> whys_;
};
