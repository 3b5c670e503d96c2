#pragma once
// The menu's texts in the five interface languages. Both programs compile
// this table in: the game menu translates through Localize, and the launcher
// looks its interface texts up here first.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace port {

// Columns, in the order of the "interface_language" choices.
enum MenuLanguage { kEnglish = 0, kPortuguese = 1, kSpanish = 2, kJapanese = 3, kFrench = 4 };
inline constexpr int kMenuLanguages = 5;
inline constexpr int kMenuWordRows = 114;
using MenuWordRow = std::array<std::string_view, kMenuLanguages>;

// Every row: the English key first, then its translations. Each cell's bytes
// are followed by a NUL.
std::span<const MenuWordRow, kMenuWordRows> MenuWords();

// The text to show for the English `text` in `language` (0 to 4): a row's
// cell when its English key matches byte for byte, else `text` unchanged.
std::string Localize(const std::string& text, int language);

}  // namespace port
