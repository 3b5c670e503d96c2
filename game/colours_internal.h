#pragma once
// The colours module's parts as they call one another (and as tests reach
// them); not for the game's code.
#include <cstdint>
#include <string>
#include <vector>

#include "game/colours.h"

namespace arcrun::colours {

bool Prepare();
void Apply();
bool Applied();  // Apply has run since the start

std::string FolderPath();
std::vector<std::string> Words(const std::string& line);
int ParseColour(const std::string& word);
const char* CountWord(int count, bool capital);
std::string WrittenColour(uint16_t rgb);  // "#RRGGBB"
int Load(const Character& character, const std::string& folder);
unsigned LoadRomFile(const std::string& folder);

std::string LibraryPath(int character);
bool Before(const std::string& a, const std::string& b);

const Character* FindCharacter(int id);

// One diagnostic line on standard error, capped so a hostile file cannot
// flood the log.
void Diagnose(const std::string& line);

// Forgets the description, the saved game colours and the editor's state:
// the module as a fresh process has it.
void ResetModule();
void ForgetAnimationNames();

}  // namespace arcrun::colours
