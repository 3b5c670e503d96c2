#pragma once
// External processor test data lives beside the checkout: the folder the
// build names (BRMARK_TESTDATA), or the environment variable of that name.
// Without it a test reports Skipped; under CI=true missing data fails the
// run instead, so a machine that lost its data cannot pass unnoticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace arcrun::testing {

inline std::filesystem::path TestData() {
    const char* folder = std::getenv("BRMARK_TESTDATA");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path(BRMARK_TESTDATA);
}

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace arcrun::testing

// Ends the test (or the helper it is in) when its data is absent.
#define BRMARK_NEED_TEST_DATA(present, where)                                             \
    do {                                                                                  \
        if (!(present)) {                                                                 \
            if (::arcrun::testing::InCi()) FAIL() << "test data missing under CI: " << (where); \
            GTEST_SKIP() << "no test data at " << (where);                               \
        }                                                                                 \
    } while (0)
