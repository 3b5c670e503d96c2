/*
 * Hands out the two compiled-in font files by name and builds the ImGui fonts from them, each with
 * a Japanese face merged in when one is installed. load_fonts has to run before font() gives a
 * usable pointer: both entries of g_fonts are null until then. Pointers taken from font() do not
 * outlive the next load_fonts, which clears the atlas that owns them.
 */
#include "launcher/fonts.h"

#include <cstring>
#include <filesystem>

#include "launcher/ui.h"

// Made at build time from the system's Inter files.
extern const unsigned char k_font_regular[];
extern const unsigned long long k_font_regular_size;
extern const unsigned char k_font_semibold[];
extern const unsigned long long k_font_semibold_size;

Blob blob(const char* name) {
    if (!name) return {};
    if (std::strcmp(name, "font_regular") == 0) return {k_font_regular_size, k_font_regular};
    if (std::strcmp(name, "font_semibold") == 0) return {k_font_semibold_size, k_font_semibold};
    return {};
}

const char* source_revision() { return ""; }

namespace ui {

namespace {

// Debian's IPA Gothic faces, proportional first; neither has a bold style,
// so both fonts take the same one.
constexpr const char* kJapanese[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
                                     "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"};

ImFont* g_fonts[2] = {nullptr, nullptr};

bool exists(const char* path) {
    // The error code keeps status() from throwing; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    return !ec && st.type() != std::filesystem::file_type::not_found;
}

ImFont* add(const char* name, bool semibold) {
    ImGuiIO& io = ImGui::GetIO();
    const Blob b = blob(name);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // constant data
    config.OversampleH = config.OversampleV = 2;
    ImFont* font = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(b.data), int(b.size), 14.0f, &config);
    if (const char* companion = japanese_companion(semibold)) {
        ImFontConfig merge;
        // Merge mode adds the glyphs to the font added just before, so this must directly follow
        // the compiled-in face.
        merge.MergeMode = true;
        io.Fonts->AddFontFromFileTTF(companion, 14.0f, &merge);
    }
    return font;
}

}  // namespace

const char* japanese_companion(bool) {
    for (const char* path : kJapanese)
        if (exists(path)) return path;
    return nullptr;
}

void load_fonts() {
    ImGui::GetIO().Fonts->Clear();
    g_fonts[0] = add("font_regular", false);
    g_fonts[1] = add("font_semibold", true);
}

ImFont* font(Font which) { return g_fonts[which == Font::semibold ? 1 : 0]; }

}  // namespace ui
