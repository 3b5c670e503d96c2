/*
 * Keeps what the training display shows about inputs and damage, and turns it into text lines.
 * Push and Hit feed the stored rows and records, Frame ages the last hit, and the two Hud methods
 * append lines without changing any state. Player 0 is drawn from the left edge and the other
 * player, right-aligned, from the right edge.
 */
#include "game/training.h"

#include <cstdio>
#include <cstring>

namespace arcrun::fight {

std::string Notation(unsigned short input, bool facingLeft) {
    static constexpr const char* kNames[6] = {"LP", "MP", "HP", "LK", "MK", "HK"};
    const unsigned back = facingLeft ? 1 : 2;
    const unsigned forward = facingLeft ? 2 : 1;
    // Back wins over forward here, and down wins over up below, when both bits are held. Facing
    // right, input 0x12 is back plus bit 4: column 1, digit 4, so "4 LP". Facing left, the same
    // input reads "6 LP".
    const int column = (input & back) ? 1 : (input & forward) ? 3 : 2;
    const int digit = (input & 4) ? column : (input & 8) ? column + 6 : column + 3;
    std::string text(1, char('0' + digit));
    for (int bit = 4; bit <= 9; ++bit) {
        if (input & (1u << bit)) {
            text += ' ';
            text += kNames[bit - 4];
        }
    }
    return text;
}

void InputHistory::Push(int player, unsigned short input, bool facingLeft) {
    Entry* row = rows[player & 1];
    const uint16_t masked = input & 0x3FF;
    // Facing is not compared, so a held input keeps the facing it started with even if the player
    // turns. The count stops at 999 and so stays three digits wide.
    if (row[0].held != 0 && row[0].input == masked) {
        if (row[0].held < 999) ++row[0].held;
        return;
    }
    std::memmove(&row[1], &row[0], 6 * sizeof(Entry));
    row[0] = Entry{masked, 1, uint8_t(facingLeft ? 1 : 0), 0};
}

void InputHistory::Hud(int player, std::vector<HudLine>& lines, float top, float step) const {
    const Entry* row = rows[player & 1];
    char text[48];
    for (int i = 0; i < 7 && row[i].held != 0; ++i) {
        const std::string notation = Notation(row[i].input, row[i].facingLeft != 0);
        if (player == 0)
            std::snprintf(text, sizeof text, "%3u  %s", unsigned(row[i].held), notation.c_str());
        else
            std::snprintf(text, sizeof text, "%s  %3u", notation.c_str(), unsigned(row[i].held));
        lines.push_back(HudLine{player == 0 ? 0.03f : 0.97f, top + float(i) * step, player == 0 ? -1 : 1,
                                text});
    }
}

void Combos::Hit(int player, unsigned damage, unsigned extra, bool chained) {
    Record& r = players[player & 1];
    // A chained hit with no hits on record still opens a new combo. A hit of 30 and then a chained
    // 20 give hits 2 and combo 50. Only Reset clears best.
    if (r.hits != 0 && chained) {
        ++r.hits;
    } else {
        r.combo = 0;
        r.extra = 0;
        r.hits = 1;
    }
    r.last = uint16_t(damage);
    r.combo = uint16_t(r.combo + damage);
    r.extra = uint16_t(r.extra + extra);
    r.framesSinceHit = 0;
    if (r.combo > r.best) r.best = r.combo;
}

void Combos::Frame() {
    for (Record& r : players)
        if (r.framesSinceHit < kLongAgo) ++r.framesSinceHit;
}

void Combos::Reset() {
    std::memset(players, 0, sizeof players);
    players[0].framesSinceHit = players[1].framesSinceHit = kLongAgo;
}

void Combos::Hud(int player, std::vector<HudLine>& lines, float top, bool showBest, const std::string& note,
                 bool showSplit) const {
    const Record& r = players[player & 1];
    const float x = player == 0 ? 0.03f : 0.97f;
    const int32_t align = player == 0 ? -1 : 1;
    // y moves down only past lines really shown, so the note takes the top place once the hit is
    // 240 frames old.
    float y = top;
    char text[80];
    if (r.hits != 0 && r.framesSinceHit < 240) {
        if (r.hits == 1)
            std::snprintf(text, sizeof text, "%u", unsigned(r.last));
        else
            std::snprintf(text, sizeof text, "%u hits  %u", unsigned(r.hits), unsigned(r.combo));
        lines.push_back(HudLine{x, y, align, text});
        y += 0.06f;
        if (showBest) {
            if (r.extra != 0 || showSplit)
                std::snprintf(text, sizeof text, "%u for good, %u back   best %u", unsigned(uint16_t(r.combo - r.extra)),
                              unsigned(r.extra), unsigned(r.best));
            else
                std::snprintf(text, sizeof text, "best %u", unsigned(r.best));
            lines.push_back(HudLine{x, y, align, text});
            y += 0.06f;
        }
    }
    if (!note.empty()) lines.push_back(HudLine{x, y, align, note});
}

}  // namespace arcrun::fight
