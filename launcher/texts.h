#pragma once
// The launcher's own five-language word table (English, Portuguese,
// Spanish, Japanese, French) for the texts only the launcher shows; the game
// menu's table (shared/menu_words.h) is asked first. A row whose English
// holds marks "{1}" to "{9}" is a form: a text that is the form with a part
// in place of each mark (a path, a number, the system's words) is shown as
// the translated form with the same parts.
#include <array>
#include <span>

namespace ui {

using WordRow = std::array<const char*, 5>;
inline constexpr int kLauncherWordRows = 87;

std::span<const WordRow, kLauncherWordRows> localize_words();

}  // namespace ui
