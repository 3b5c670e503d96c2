#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/texts.h"
#include "launcher/ui.h"
#include "shared/menu_words.h"
#include "tests/launcher/imgui_fixture.h"

namespace launcher_test {
namespace {

struct Language {
    explicit Language(int l) { ui::set_language(l); }
    ~Language() { ui::set_language(0); }
};

TEST(Toolkit, AnimateStartsAtTargetEasesAndCapsTheFrameTime) {
    ImGuiFrames f;
    ui::begin_frame(1.0f / 60);
    EXPECT_EQ(ui::animate(0x1000, 1.0f, 18), 1.0f);  // first use: final state
    EXPECT_FALSE(ui::animating());

    ui::begin_frame(2.0f);  // a long pause counts as 0.1 s
    const float eased = ui::animate(0x1000, 0.0f, 18);
    EXPECT_NEAR(eased, std::exp(-18 * 0.1f), 1e-5);
    EXPECT_TRUE(ui::animating());

    ui::begin_frame(0.1f);
    ui::set_value(0x1001, 0.999f);  // within 0.002 of the target: snaps
    ui::begin_frame(0.0f);
    EXPECT_EQ(ui::animate(0x1001, 1.0f, 18), 1.0f);
    EXPECT_FALSE(ui::animating());

    ui::request_frames(2);  // requested frames keep the loop drawing
    ui::begin_frame(0.0f);
    EXPECT_TRUE(ui::animating());
    ui::begin_frame(0.0f);
    EXPECT_TRUE(ui::animating());
    ui::begin_frame(0.0f);
    EXPECT_FALSE(ui::animating());
}

// Once SDL is about to go, a wake calls nothing of it: a game's waiter that
// ends then pushes no event into the queue SDL_Quit takes down. (In a child
// process: the switch is one way.)
TEST(ToolkitDeathTest, NoWakeOnceSdlGoes) {
    EXPECT_EXIT(
        {
            SDL_Init(SDL_INIT_EVENTS);
            SDL_Event event;
            ui::wake();
            const bool before = SDL_PollEvent(&event) && event.type == SDL_EVENT_USER;
            ui::stop_waking();
            ui::wake();
            ui::wake_and_leave();
            const bool after = SDL_PollEvent(&event);
            SDL_Quit();
            std::_Exit(before && !after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Toolkit, EaseMixFade) {
    EXPECT_EQ(ui::ease_out(-1), 0.0f);
    EXPECT_EQ(ui::ease_out(2), 1.0f);
    EXPECT_NEAR(ui::ease_out(0.5f), 0.875f, 1e-6);
    EXPECT_EQ(ui::mix(IM_COL32(0, 0, 0, 255), IM_COL32(200, 100, 50, 255), 0.5f), IM_COL32(100, 50, 25, 255));
    EXPECT_EQ(ui::fade(IM_COL32(10, 20, 30, 200), 0.5f), IM_COL32(10, 20, 30, 100));
}

TEST(Texts, Localize) {
    struct Case {
        int language;
        const char* text;
        std::string shown;
    };
    const Case cases[] = {
        {0, "Features", "Features"},
        {0, "Muted", "Muted"},
        {2, "Muted", "Silenciado"},                        // the game menu's word wins
        {2, "Features", "Funciones"},                      // the launcher's own table
        {2, "Play###play", "Jugar###play"},
        {2, "play###play", "play###play"},                 // exact: case counts
        {2, "Play###play ", "Play###play "},               // and trailing blanks
        {2, "Nothing like this", "Nothing like this"},
        {3, "Playing…###play", "プレイ中…###play"},
        {4, "Enhanced: recommended", "Amélioré : recommandé"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.language));
        Language l(c.language);
        EXPECT_EQ(ui::localize(c.text), c.shown);
    }
    // Texts both tables hold show the game menu's words in every language.
    for (int language = 1; language < 5; ++language)
        for (const char* key : {"Game", "Muted", "Interface language", "Player 2"}) {
            Language l(language);
            EXPECT_EQ(ui::localize(key), port::Localize(key, language)) << key << " in " << language;
        }
    Language l(2);
    EXPECT_EQ(ui::localize(nullptr), "");
}

// The marks "{1}" to "{9}" of a text, in the order they stand.
std::vector<int> Marks(const char* text) {
    std::vector<int> marks;
    for (const char* c = text; *c; ++c)
        if (c[0] == '{' && c[1] >= '1' && c[1] <= '9' && c[2] == '}') marks.push_back(c[1] - '0');
    return marks;
}

TEST(Texts, LauncherTableIsComplete) {
    for (const ui::WordRow& row : ui::localize_words()) {
        SCOPED_TRACE(row[0]);
        const bool play = std::strstr(row[0], "###play") != nullptr;
        // A form numbers its marks in order, none right after another (the
        // parts between would not be told apart), and every language has
        // each of them once.
        std::vector<int> english = Marks(row[0]);
        for (size_t i = 0; i < english.size(); ++i) EXPECT_EQ(english[i], int(i) + 1);
        for (int n : english) EXPECT_EQ(std::strstr(row[0], ("{" + std::to_string(n) + "}{").c_str()), nullptr);
        std::sort(english.begin(), english.end());
        for (const char* cell : row) {
            ASSERT_NE(cell, nullptr);
            EXPECT_GT(std::strlen(cell), 0u);
            EXPECT_EQ(std::strstr(cell, "###play") != nullptr, play);  // the button keeps its id
            std::vector<int> marks = Marks(cell);
            std::sort(marks.begin(), marks.end());
            EXPECT_EQ(marks, english) << cell;
        }
    }
}

// Lines made of a form and parts (paths, numbers, the system's words) are
// shown in the form's translation with the parts as they are; the first
// form that fits is taken, and a text no form fits stays English.
TEST(Texts, FilledForms) {
    struct Case {
        int language;
        std::string text, shown;
    };
    const std::string path = "/home/jo (1)/Brawlmark/launcher.ini";
    const Case cases[] = {
        {1, "Your change was not saved (cannot write " + path + ": Permission denied).",
         "Sua alteração não foi salva (cannot write " + path + ": Permission denied)."},
        {2, "Changes are kept for this session only (cannot read " + path + ": Is a directory).",
         "Los cambios solo se conservan durante esta sesión (cannot read " + path + ": Is a directory)."},
        {3, "Your changes for this session only were not kept: " + path +
                " can be read again, and the page shows what it holds.",
         "このセッションだけの変更は保持されませんでした。" + path + " を再び読み込めるようになったため、その内容を表示しています。"},
        {4, "The game was stopped by signal 9 (Killed). Its output is in /logs (2)/game.log.",
         "Le jeu a été arrêté par le signal 9 (Killed). Sa sortie se trouve dans /logs (2)/game.log."},
        {4, "The game was stopped by signal 15 (Terminated).", "Le jeu a été arrêté par le signal 15 (Terminated)."},
        {3, "The game stopped with code 3.", "ゲームはコード3で終了しました。"},
        {2, "The game could not be started: /g/brmark_app is a folder, not a program.",
         "No se pudo iniciar el juego: /g/brmark_app es una carpeta, no un programa."},
        {2, "The game could not be started: No such file or directory (error 2).",
         "No se pudo iniciar el juego: No such file or directory (error 2)."},
        {1, "The game program was stopped by signal 9 (Killed) while listing its features.",
         "O programa do jogo foi interrompido pelo sinal 9 (Killed) ao listar seus recursos."},
        {3, "The game program did not list its features within 10 seconds and was stopped.",
         "ゲーム本体が10秒以内に機能の一覧を出さなかったため、停止しました。"},
        // A mark stands for something: an empty part is no fit.
        {4, "The game stopped with code .", "The game stopped with code ."},
        {4, "The game stopped with code 3", "The game stopped with code 3"},
        {0, "The game stopped with code 3.", "The game stopped with code 3."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.language));
        Language l(c.language);
        EXPECT_EQ(ui::localize(c.text.c_str()), c.shown);
    }
}

TEST(Toolkit, FitStartKeepsTheEnd) {
    ImGuiFrames f;
    f.Frame([] {
        const std::string path = "/home/player/games/arcade/sets/collections/brawlmark/brmark.zip";
        EXPECT_EQ(ui::fit_start(path, ui::Font::regular, 14, 2000), path);
        const std::string fitted = ui::fit_start(path, ui::Font::regular, 14, 150);
        ASSERT_EQ(fitted.rfind("\xE2\x80\xA6", 0), 0u);
        EXPECT_LE(ui::text_size(fitted.c_str(), ui::Font::regular, 14).x, 150);
        EXPECT_EQ(path.substr(path.size() - (fitted.size() - 3)), fitted.substr(3));
        // Adding back one more character would no longer fit.
        const std::string longer = "\xE2\x80\xA6" + path.substr(path.size() - (fitted.size() - 3) - 1);
        EXPECT_GT(ui::text_size(longer.c_str(), ui::Font::regular, 14).x, 150);
        // Multi-byte characters are skipped whole; nothing fits: "…" alone.
        EXPECT_EQ(ui::fit_start("ゲームゲーム", ui::Font::regular, 14, 1), "\xE2\x80\xA6");
        const std::string japanese = "/ゲーム/セット/ブローマーク/brmark.zip";
        const std::string cut = ui::fit_start(japanese, ui::Font::regular, 14, 90);
        ASSERT_EQ(cut.rfind("\xE2\x80\xA6", 0), 0u);
        EXPECT_EQ(japanese.substr(japanese.size() - (cut.size() - 3)), cut.substr(3));
        EXPECT_NE(static_cast<unsigned char>(cut[3]) & 0xC0, 0x80u);
        EXPECT_LE(ui::text_size(cut.c_str(), ui::Font::regular, 14).x, 90);
        // Lines: the one too wide is cut, the lines after it stay.
        const std::string lines = path + "\nsets/brmark.zip";
        const std::string fitted_lines = ui::fit_start(lines, ui::Font::regular, 14, 150);
        EXPECT_EQ(fitted_lines, "\xE2\x80\xA6" + path.substr(path.size() - (fitted.size() - 3)) + "\nsets/brmark.zip");
    });
}

// A path as long as a hostile launcher.ini may hold is shortened in time
// that grows with its length, not its square (minutes for such a path).
TEST(Toolkit, FitStartOfAHugePathIsQuick) {
    ImGuiFrames f;
    f.Frame([] {
        // Held against one measure of the whole text, taken beside it, not
        // against the clock: a loaded machine slows both alike, and a walk
        // that measures the text again for each cut costs millions of times
        // as much, where fitting takes a few passes.
        const std::string huge = "/sets/" + std::string(4 << 20, 'x') + "/brmark.zip";
        const auto measure_start = std::chrono::steady_clock::now();
        const float whole = ui::text_size(huge.c_str(), ui::Font::regular, 14).x;
        const auto measured = std::chrono::steady_clock::now() - measure_start;
        const auto start = std::chrono::steady_clock::now();
        const std::string fitted = ui::fit_start(huge, ui::Font::regular, 14, 500);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GT(whole, 500);
        EXPECT_LT(took, 50 * measured + std::chrono::milliseconds(500));
        ASSERT_EQ(fitted.rfind("\xE2\x80\xA6", 0), 0u);
        EXPECT_EQ(fitted.substr(fitted.size() - 11), "/brmark.zip");
        EXPECT_LE(ui::text_size(fitted.c_str(), ui::Font::regular, 14).x, 500);
        EXPECT_LT(fitted.size(), 200u);
    });
}

TEST(Toolkit, DisabledButtonNeitherReactsNorIsNavigable) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        ImGuiFrames f;
        bool pressed = false;
        ImGuiItemFlags flags = 0;
        auto body = [&] {
            ImGui::SetCursorScreenPos(ImVec2(100, 100));
            pressed = pressed || ui::button("Play###play", ui::Kind::primary, 200, enabled, 48);
            flags = GImGui->LastItemData.ItemFlags;
        };
        f.Frame(body);
        f.MouseAt(150, 120);
        f.Frame(body);
        f.Frame(body);
        EXPECT_EQ(ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand, enabled);
        f.MouseButton(true);
        f.Frame(body);
        f.MouseButton(false);
        f.Frame(body);
        EXPECT_EQ(pressed, enabled);
        EXPECT_EQ((flags & ImGuiItemFlags_NoNav) == 0, enabled);
    }
}

TEST(Toolkit, DropdownOutOfRangeShowsNothingAndAPickSetsTheIndex) {
    ImGuiFrames f;
    const std::vector<std::string> items = {"English", "Spanish"};
    auto count = [&](std::vector<std::string> choices, int index) {
        ImDrawList* list = f.Frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(50, 50));
            ui::dropdown("##d", choices, &index, 190);
        });
        return ColourCount(list, ui::palette().text);
    };
    const int empty = count({}, 0);
    EXPECT_EQ(count(items, -1), empty);
    EXPECT_EQ(count(items, 2), empty);
    EXPECT_GT(count(items, 1), empty);

    int index = -1;
    bool picked = false;
    auto body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(50, 50));
        picked = ui::dropdown("##d", items, &index, 190) || picked;
    };
    f.MouseAt(100, 60);  // on the field
    f.Frame(body);
    f.MouseButton(true);
    f.Frame(body);
    f.MouseButton(false);
    f.Frame(body);
    f.Frame(body);
    EXPECT_TRUE(ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopup));
    // The second row: field bottom 86 + 6, window padding 6, one row of 34.
    f.MouseAt(100, 86 + 6 + 6 + 34 + 17);
    f.Frame(body);
    f.MouseButton(true);
    f.Frame(body);
    f.MouseButton(false);
    f.Frame(body);
    f.Frame(body);
    EXPECT_TRUE(picked);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(ImGui::IsPopupOpen(0u, ImGuiPopupFlags_AnyPopup));
}

TEST(Toolkit, ProgressBarWidths) {
    struct Case {
        float fraction;
        float fill;  // expected fill width; 0: none
    };
    const Case cases[] = {{1.7f, 200}, {0.5f, 100}, {0.01f, 10}, {0.0005f, 0}};
    uint32_t key = 0x2000;  // a bar seen for the first time shows its value at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        ImGuiFrames f;
        ImDrawList* list = f.Frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            ui::progress_bar(++key, c.fraction, 200, 10);
        });
        const ImRect fill = ColourBounds(list, ui::palette().accent);
        if (c.fill == 0) {
            EXPECT_EQ(ColourCount(list, ui::palette().accent), 0);
        } else {
            EXPECT_NEAR(fill.Min.x, 20, 1.0);
            EXPECT_NEAR(fill.Max.x - 20, c.fill, 1.0);
        }
    }
}

TEST(Toolkit, SwitchKnobColours) {
    struct Case {
        bool dark;
        bool on;
        ImU32 knob;
    };
    const ui::Palette light = (ui::set_dark(false), ui::palette());
    const ui::Palette dark = (ui::set_dark(true), ui::palette());
    const Case cases[] = {
        {false, false, IM_COL32_WHITE}, {false, true, IM_COL32_WHITE},
        {true, false, dark.text},       {true, true, dark.background},
    };
    (void)light;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark " : "light ") + (c.on ? "on" : "off"));
        ImGuiFrames f;
        ui::set_dark(c.dark);
        ui::apply_style(1);
        ImDrawList* list = f.Frame([&] {
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            ui::toggle(c.on ? "##on" : "##off", c.on);
        });
        const ImRect area(ImVec2(19, 19), ImVec2(63, 45));
        const ImRect knob = ColourBounds(list, c.knob, area);
        ASSERT_GT(ColourCount(list, c.knob, area), 0);
        // The knob sits at the left when off, the right when on.
        EXPECT_NEAR(knob.GetCenter().x, c.on ? 20 + 42 - 12 : 20 + 12, 1.5);
    }
    ui::set_dark(false);
}

}  // namespace
}  // namespace launcher_test
