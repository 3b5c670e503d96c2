#pragma once
// The launcher's own five-language word table (English, Portuguese,
// Spanish, Japanese, French) for the texts only the launcher shows; the game
// menu's table (shared/menu_words.h) is asked first.
#include <array>
#include <span>

namespace ui {

using WordRow = std::array<const char*, 5>;
inline constexpr int kLauncherWordRows = 61;

std::span<const WordRow, kLauncherWordRows> localize_words();

}  // namespace ui
