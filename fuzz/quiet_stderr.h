#pragma once
// The lines the code under test writes to standard error for each input it
// refuses: one or more an input, gigabytes over a campaign, and nothing a
// finding needs. While a QuietStderr lives, the C library's stderr is
// /dev/null. libFuzzer keeps the stream it took at start-up for its own
// reports and the sanitizers write to descriptor 2 themselves, so a crash,
// its report and the input's file name are still told in full.
#include <cstdio>

class QuietStderr {
public:
    QuietStderr() : saved_(stderr) {
        static std::FILE* const null = std::fopen("/dev/null", "w");
        if (null) stderr = null;
    }
    ~QuietStderr() { stderr = saved_; }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    std::FILE* saved_;
};
