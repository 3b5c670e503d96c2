/*
 * Checks the menu word table, where each row holds one phrase and each column one language, and
 * the lookup that turns an English phrase into another language. The table is tested first for
 * shape, encoding and unique English keys, then for fixed row positions, exact bytes and the
 * characters its Japanese cells may use. Localize is then tried on hand-picked inputs and on the
 * table itself, so both routes to a word, by row number and by English text, must agree. The tests
 * share no mutable state and can run in any order.
 */
#include "shared/menu_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

using port::Localize;
using port::MenuWords;

// Strict UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(std::string_view s) {
    // At the top of each pass i stands on the first byte of a character. An empty string skips the
    // loop and counts as valid.
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = s[i];
        size_t need;
        // min is the smallest code point that really needs this many bytes; the check after the
        // loop uses it to refuse longer spellings of smaller values.
        uint32_t cp, min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            need = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            need = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            need = 3, cp = b & 0x07, min = 0x10000;
        } else {
            // Reached by a continuation byte (0x80-0xBF) with no lead byte before it, and by
            // 0xF8-0xFF, which never start a character.
            return false;
        }
        // i + need is the index of the character's last byte, so it must lie inside the string
        // before the loop below reads it. For "caf\xc3", i is 3 and need is 1: 4 >= 4, cut short.
        if (i + need >= s.size()) return false;
        for (size_t k = 1; k <= need; ++k) {
            const unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives
            // 0xE9.
            cp = cp << 6 | (c & 0x3F);
        }
        // The upper limit is still needed here, since lead bytes 0xF5-0xF7 pass the mask above but
        // give at least 0x140000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += need + 1;
    }
    return true;
}

TEST(MenuWords, TableShape) {
    const auto words = MenuWords();
    ASSERT_EQ(words.size(), 114u);
    std::set<std::string_view> keys;
    for (size_t r = 0; r < words.size(); ++r) {
        for (int lang = 0; lang < port::kMenuLanguages; ++lang) {
            const std::string_view cell = words[r][lang];
            // ASSERT rather than EXPECT: an empty cell ends the test before its data pointer is
            // read below.
            ASSERT_FALSE(cell.empty()) << r << "/" << lang;
            EXPECT_TRUE(ValidUtf8(cell)) << r << "/" << lang;
            // Reads one byte past the view on purpose: the text must be NUL-terminated right where
            // its length ends, so its pointer also works as a C string.
            EXPECT_EQ(cell.data()[cell.size()], '\0') << r << "/" << lang;
        }
        // insert reports false for a key already present. Keys must be unique because Localize
        // finds a row by its English text alone, and two rows sharing a key could not both be
        // reached.
        EXPECT_TRUE(keys.insert(words[r][port::kEnglish]).second) << "twice: " << words[r][port::kEnglish];
    }
    EXPECT_TRUE(ValidUtf8("caf\xc3\xa9"));  // the checker itself tells good from bad
    EXPECT_FALSE(ValidUtf8("caf\xc3"));
    // Decodes to 0x2F, below the two-byte minimum of 0x80.
    EXPECT_FALSE(ValidUtf8("\xc0\xaf"));
    // Decodes to 0xD800, the first surrogate.
    EXPECT_FALSE(ValidUtf8("\xed\xa0\x80"));
}

// The English keys are what the menu and the launcher look up: each section
// starts and ends on the row the two programs expect.
TEST(MenuWords, SectionsStartWhereExpected) {
    struct Key {
        int row;
        std::string_view english;
    };
    // Neighbouring rows such as 20 and 21 pin both sides of a border. One row inserted after 7
    // would push "Reset" to 21 and fail that entry and all those after it.
    const Key keys[] = {
        {0, "Menu"},
        {6, "Dummy"},
        {7, "Resume"},
        {20, "Reset"},
        {21, "Run-ahead"},
        {29, "Interface language"},
        {30, "English"},
        {34, "French"},
        {35, "Sharp"},
        {46, "Full"},
        {47, "Start"},
        {66, "Choose on screen"},
        {67, "Vorn"},
        {68, "Manual"},
        {71, "Jump"},
        {72, "Back to the game."},
        {82, "Left/Right: the slot (1-9) that Save state and Load state use."},
        {83, "Reset the board, add two players and open character select for practice."},
        {100, "Choose which recording to make or replay."},
        {101, "Reduce input latency by simulating extra frames. Uses more CPU."},
        {107, "Set the initial window size. Drag its edges to resize it later."},
        {108, "Presses player 2's Start to join a local match."},
        {112, "Choose the language used by the PC game's menus. The arcade game's text stays original."},
        {113, "Up/Down: choose   Left/Right or Enter or A: change   Esc: close"},
    };
    for (const Key& k : keys) EXPECT_EQ(MenuWords()[k.row][port::kEnglish], k.english) << k.row;
}

TEST(MenuWords, KnownRowsByteForByte) {
    struct Row {
        int row;
        // Columns follow the table's language index: English, Portuguese, Spanish, Japanese,
        // French. The loop below runs to kMenuLanguages, so a new language needs a sixth cell
        // here.
        std::string_view cells[5];
    };
    const Row rows[] = {
        {0, {"Menu", "Menu", "Menú", "メニュー", "Menu"}},
        {7, {"Resume", "Continuar", "Continuar", "再開", "Reprendre"}},
        {13, {"On", "Ligado", "Activado", "オン", "Activé"}},
        {14, {"Off", "Desligado", "Desactivado", "オフ", "Désactivé"}},
        {18, {"Player 2 joins", "Entrar jogador 2", "Unir jugador 2", "２Ｐ参加", "Ajouter joueur 2"}},
        {30, {"English", "Inglês", "Inglés", "英語", "Anglais"}},
        {31, {"Portuguese", "Português", "Portugués", "ポルトガル語", "Portugais"}},
        {32, {"Spanish", "Espanhol", "Español", "スペイン語", "Espagnol"}},
        {33, {"Japanese", "Japonês", "Japonés", "日本語", "Japonais"}},
        {34, {"French", "Francês", "Francés", "フランス語", "Français"}},
        {46, {"Full", "Normal", "Normal", "通常", "Normale"}},
        {72, {"Back to the game.", "Voltar ao jogo.", "Volver al juego.", "ゲームに戻ります。", "Retour au jeu."}},
        {102,
         {"Use TRS-X board timing, including original slowdowns.",
          "Usa o tempo da placa TRS-X, incluindo as lentidões originais.",
          "Usa los tiempos de la placa TRS-X, incluidas las ralentizaciones.",
          "ＴＲＳＸ基板の速度と元の処理落ちを再現します。",
          "Utilise la cadence TRS-X, avec ses ralentissements d'origine."}},
        {110,
         {"Left/Right: slow motion. P pauses; O advances one frame. - and = change speed.",
          "Esquerda/Direita: câmera lenta. P pausa; O avança um quadro. - e = alteram a velocidade.",
          "Izquierda/Derecha: cámara lenta. P pausa; O avanza un fotograma. - y = cambian la velocidad.",
          "左右：スロー　Ｐ：停止　Ｏ：１フレーム進む　－と＝：速度変更",
          "Gauche/Droite : ralenti. P : pause ; O : une frame. - et = : vitesse."}},
        {113,
         {"Up/Down: choose   Left/Right or Enter or A: change   Esc: close",
          "Cima/Baixo: escolher   Esquerda/Direita ou Enter: alterar   Esc: fechar",
          "Arriba/Abajo: elegir   Izq./Der. o Enter: cambiar   Esc: cerrar",
          "上下：選択　左右・Enter：変更　Esc：閉じる",
          "Haut/Bas : choisir   Gauche/Droite ou Entrée : changer   Esc : fermer"}},
    };
    for (const Row& r : rows)
        for (int lang = 0; lang < port::kMenuLanguages; ++lang)
            EXPECT_EQ(MenuWords()[r.row][lang], r.cells[lang]) << r.row << "/" << lang;
}

// Japanese cells use full-width letters, digits and punctuation; only key
// names as printed on keyboards stay in ASCII.
TEST(MenuWords, JapaneseUsesFullWidthForms) {
    const std::string_view keyNames[] = {"Backspace", "Enter", "Esc"};
    for (size_t r = 0; r < MenuWords().size(); ++r) {
        // A copy, because the key names are cut out of it before the scan.
        std::string cell(MenuWords()[r][port::kJapanese]);
        for (std::string_view name : keyNames)
            for (size_t at; (at = cell.find(name)) != std::string::npos;) cell.erase(at, name.size());
        // Bytes of multi-byte characters are 0x80 or more: negative where char is signed, above
        // 0x7F where it is not, so the two comparisons skip them either way. A plain ASCII space
        // fails too; gaps need the full-width one.
        for (char c : cell) EXPECT_FALSE(c > 0 && c < 0x7F) << "row " << r << " has ASCII '" << c << "'";
    }
}

TEST(MenuWords, LocalizeLooksUpWholeKeys) {
    const std::string hint = "Up/Down: choose   Left/Right or Enter or A: change   Esc: close";
    struct Case {
        // A std::string, so that a case can carry a NUL inside its text.
        std::string text;
        int language;
        std::string want;
    };
    // Text that matches no key comes back unchanged, whatever the language. "On, shuffled" shows
    // that starting with a key, here "On", is not a match.
    const Case cases[] = {
        {"Resume", 0, "Resume"},
        {"Resume", 3, "再開"},
        {"Resume", 1, "Continuar"},
        {"Resume", 4, "Reprendre"},
        {"Resume", 5, "Resume"},  // out of range: English
        {"Resume", -1, "Resume"},
        {"Resume", 1 << 30, "Resume"},
        {"resume", 3, "resume"},  // case-sensitive
        {"Resume ", 3, "Resume "},  // no trimming
        {"Resum", 3, "Resum"},
        {"", 3, ""},
        {"1/2", 2, "1/2"},  // speed names stay
        {"Custom soundtrack", 4, "Custom soundtrack"},
        {"On, shuffled", 3, "On, shuffled"},
        {hint, 4, "Haut/Bas : choisir   Gauche/Droite ou Entrée : changer   Esc : fermer"},
        {"Vorn", 3, "ヴォルン"},
        {std::string("On\0", 3), 3, std::string("On\0", 3)},  // length counts, not the NUL
    };
    for (const Case& c : cases) EXPECT_EQ(Localize(c.text, c.language), c.want) << c.text << " " << c.language;
    // Every key finds its own row in every language.
    for (const auto& row : MenuWords())
        for (int lang = 0; lang < port::kMenuLanguages; ++lang)
            EXPECT_EQ(Localize(std::string(row[0]), lang), row[lang]);
}

}  // namespace
