/*
 * Turns the speed index into a divisor and back: 3 picks index 2, read as 4; above 4 gives 8.
 */
#include <algorithm>

#include "game/game.h"
#include "port/menu.h"

namespace port {

namespace {
const int kSlowBy[] = {1, 2, 4, 8};
}  // namespace

int Menu::SlowBy() const {
    const int d = speed >= 0 && speed < 4 ? kSlowBy[speed] : 1;
    return std::max(arcrun::SlowMotion(), d);
}

void Menu::SetSlowBy(int divisor) {
    speed = divisor <= 1 ? 0 : divisor == 2 ? 1 : divisor <= 4 ? 2 : 3;
}

}  // namespace port
