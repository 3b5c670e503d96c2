#pragma once
// The addresses of the test set's 68000 program's symbols, read once from
// the symbol list the build writes. No test library, so the test builds of
// the game program can use it too.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace arcrun::testing {

// Address of a symbol; 0, and `known` false, when the list has no such name.
inline uint32_t ProgramSymbolAddress(const std::string& name, bool* known = nullptr) {
    static const std::map<std::string, uint32_t> symbols = [] {
        std::map<std::string, uint32_t> m;
        std::ifstream in(std::string(BRMARK_ROMSET_DIR) + "/m68k.sym");
        std::string n, address;
        while (in >> n >> address) m[n] = uint32_t(std::strtoul(address.c_str(), nullptr, 16));
        return m;
    }();
    const auto it = symbols.find(name);
    if (known) *known = it != symbols.end();
    return it == symbols.end() ? 0 : it->second;
}

}  // namespace arcrun::testing
