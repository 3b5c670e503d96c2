#pragma once
// Reading the command line's values strictly: numbers whole and in range,
// the --features text against the registered features, and the value as a
// refusal quotes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/settings.h"

namespace port {

// Decimal digits only, at least one, with a value from low to high.
bool ReadWhole(std::string_view text, uint64_t low, uint64_t high, uint64_t& value);

// Hexadecimal digits, after an optional 0x, with a value up to high.
bool ReadHexWhole(std::string_view text, uint64_t high, uint64_t& value);

// A value as a one-line message quotes it: shown as paths are (control
// bytes as escapes, a long value cut at a character boundary), in quotes.
std::string Quoted(std::string_view value);

// Every item of a --features text ("a,-b,c=2") names one of `features`
// and, with "=", gives it a value it has (0 or 1 for an on/off feature).
// False with the refusal's line in `error`.
bool CheckFeatureList(const std::string& text, const std::vector<recomp::FeatureInfo>& features,
                      std::string& error);

}  // namespace port
