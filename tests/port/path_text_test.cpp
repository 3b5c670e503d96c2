/*
 * Turns UTF-8 text into a path and back, expecting the same bytes.
 */
#include "port/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathText, RoundTrip) {
    // Covers empty text, plain ASCII, and two-, three- and four-byte UTF-8 sequences.
    for (const std::string text :
         {"", "songs/track 01.flac", "m\xC3\xBAsica/\xE6\x9B\xB2.ogg", "/abs/\xF0\x9F\x8E\xB5"}) {
        EXPECT_EQ(port::PathText(port::TextPath(text)), text);
        EXPECT_EQ(port::TextPath(text).native(), text);  // bytes as given: no conversion here
    }
}

}  // namespace
