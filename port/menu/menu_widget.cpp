/*
 * Builds the visible rows of a pause menu from its configuration and turns input flags into state
 * changes or packed requests. Fill is the centre: it reads page, drops a page that has lost its
 * content, rebuilds rows and clamps the cursor, so Enter and Leave set page and cursor before they
 * call it. Buttons moves the cursor, then hands the selected row to an Adjust method or to
 * Confirm. Rows point into features, commands and rowCopies by position, so they hold good only
 * for the configuration they were built from.
 */
#include "port/menu/menu_widget.h"

#include <algorithm>
#include <utility>

namespace recomp {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Assigns through the base class, so the menu's own state is left alone. A speed index beyond the
// new list is then clamped. A closed menu keeps its old rows until the next Fill.
void Menu::Configure(MenuConfig config) {
    static_cast<MenuConfig&>(*this) = std::move(config);
    SetSpeed(speed);
    if (open) Fill();
}

void Menu::Open() {
    message.clear();
    Fill();
    open = true;
}

// A page need not be listed in pages: one feature or command that names it is enough. The empty
// name stands for the first page and so counts as existing.
bool Menu::Exists(const std::string& name) const {
    if (name.empty()) return true;
    auto holds = [this](const std::string& p) {
        for (const MenuFeature& f : features)
            if (f.page == p) return true;
        for (const MenuCommand& c : commands)
            if (c.page == p) return true;
        return false;
    };
    if (holds(name)) return true;
    // One level of sub-pages only: content two levels down does not count.
    for (const MenuPage& p : pages)
        if (p.parent == name && p.name != name && holds(p.name)) return true;
    return false;
}

// A page that is not listed has no parent, so it counts as top-level and Leave goes from it to the
// first page.
std::string Menu::Parent(const std::string& name) const {
    const MenuPage* p = PageOf(name);
    return p ? p->parent : std::string();
}

// With duplicate names the first entry wins. The pointer leads into pages, so replacing the
// configuration invalidates it.
const MenuPage* Menu::PageOf(const std::string& name) const {
    for (const MenuPage& p : pages)
        if (p.name == name) return &p;
    return nullptr;
}

void Menu::Fill() {
    rows.clear();
    rowCopies.clear();
    // The open page can vanish with a new configuration. The oldest stacked cursor was saved on
    // leaving the first page, so it is the one to restore; the inner ones belong to pages that are
    // no longer open.
    if (!page.empty() && !Exists(page)) {
        page.clear();
        cursor = cursorStack.empty() ? 0 : cursorStack.front();
        cursorStack.clear();
    }
    if (!page.empty()) {
        for (size_t i = 0; i < commands.size(); ++i)
            if (commands[i].page == page) rows.push_back({Row::Command, i, {}, 0});
        for (const MenuPage& q : pages)
            if (q.parent == page && q.name != page && Exists(q.name)) rows.push_back({Row::Link, 0, q.name, 0});
        for (size_t i = 0; i < features.size(); ++i)
            if (features[i].page == page) rows.push_back({Row::Feature, i, {}, 0});
        rows.push_back({Row::Back, 0, {}, 0});
    } else {
        // Pages the owner links to itself are not linked again by Commands.
        std::vector<std::string> linked;
        for (const auto& group : groups)
            for (const MenuRow& r : group)
                if (r.kind == MenuRow::Page) linked.push_back(r.label);
        const bool sound = muted && setMuted;
        for (const auto& group : groups) {
            if (group.empty()) continue;
            // The gap goes to the first row that add really pushes, then drops to 0. If the second
            // of three groups shows nothing, the third still gets a single gap.
            uint8_t gap = rows.empty() ? 0 : 1;
            auto add = [&](uint32_t type, uint64_t v, std::string text) {
                rows.push_back({type, v, std::move(text), gap});
                gap = 0;
            };
            for (const MenuRow& r : group) {
                rowCopies.push_back(r);
                const uint64_t c = rowCopies.size() - 1;
                switch (r.kind) {
                case MenuRow::SaveState: add(Row::SaveState, c, {}); break;
                case MenuRow::LoadState: add(Row::LoadState, c, {}); break;
                case MenuRow::Slot: add(Row::Slot, c, {}); break;
                case MenuRow::Board: add(Row::Board, c, {}); break;
                case MenuRow::Quit: add(Row::Quit, c, {}); break;
                case MenuRow::Resume: add(Row::Resume, c, {}); break;
                case MenuRow::Speed:
                    if (!speeds.empty()) add(Row::Speed, c, {});
                    break;
                case MenuRow::Sound:
                    if (sound) add(Row::Sound, c, {});
                    break;
                case MenuRow::Page:
                    if (!r.label.empty() && Exists(r.label)) add(Row::Link, c, r.label);
                    break;
                case MenuRow::Commands: {
                    for (size_t i = 0; i < commands.size(); ++i)
                        if (commands[i].page.empty()) add(Row::Command, i, {});
                    // Starting from linked skips the pages that have their own row. A name is
                    // noted before its parent is tested, so several features on one page give one
                    // link. Sub-pages get none here, because their parent's page links to them.
                    std::vector<std::string> seen = linked;
                    auto link = [&](const std::string& p) {
                        if (p.empty() || Contains(seen, p)) return;
                        seen.push_back(p);
                        if (Parent(p).empty()) add(Row::Link, 0, p);
                    };
                    for (const MenuFeature& f : features) link(f.page);
                    for (const MenuCommand& cmd : commands) link(cmd.page);
                    break;
                }
                default:
                    break;  // kept in rowCopies, shows nothing
                }
            }
        }
    }
    const int32_t last = rows.empty() ? 0 : int32_t(rows.size()) - 1;
    // An empty list also gives 0, so code that indexes rows must still check for emptiness, as
    // Buttons and Draw do.
    cursor = std::clamp(cursor, 0, last);
}

// The cursor is saved before the reset, so that Leave can return to the row that led here.
void Menu::Enter(const std::string& name) {
    cursorStack.push_back(cursor);
    page = name;
    cursor = 0;
    Fill();
}

void Menu::Leave() {
    page = Parent(page);
    // Parent follows the configuration, not the path taken, so the stack can be shorter than the
    // way back. A sub-page linked straight from the first page has one saved cursor but two steps
    // to leave, and the second step lands on row 0.
    if (cursorStack.empty()) {
        cursor = 0;
    } else {
        cursor = cursorStack.back();
        cursorStack.pop_back();
        if (page.empty()) cursorStack.clear();
    }
    Fill();
}

void Menu::SetSpeed(int index) {
    speed = speeds.empty() ? 0 : std::clamp(index, 0, int(speeds.size()) - 1);
}

// Back outranks the other flags. The cursor moves before the row is read, so Down with Confirm
// acts on the new row, while Up and Down together cancel out.
uint64_t Menu::Buttons(unsigned flags) {
    if (!open || flags == 0 || rows.empty()) return 0;
    message.clear();
    if (flags & kBack) {
        if (!page.empty())
            Leave();
        else
            open = false;
        return 0;
    }
    const int32_t n = int32_t(rows.size());
    cursor = std::clamp(cursor, 0, n - 1);
    // Adding n first keeps the remainder from going negative: Up from row 0 of 5 gives 4 % 5 = 4.
    if (flags & kUp) cursor = (cursor + n - 1) % n;
    if (flags & kDown) cursor = (cursor + 1) % n;

    // Enter and Leave rebuild rows, so the step works on a copy.
    const Row row = rows[size_t(cursor)];
    const bool confirm = (flags & kConfirm) != 0;
    const bool right = (flags & kRight) != 0;
    if (flags & kLeft) {
        switch (row.type) {
        case Row::Slot:
            // Slots count from 1, hence the shift: slot 1 gives 8 % 9 + 1 = 9, and slot 2 gives 9
            // % 9 + 1 = 1.
            slot = ((slot + kStateSlots - 2) % kStateSlots) + 1;
            return 0;
        case Row::Sound:
            if (muted && setMuted) setMuted(!muted());
            return 0;
        case Row::Speed:
            AdjustSpeed(-1, confirm);
            return 0;
        case Row::Feature:
            AdjustFeature(row.value, -1, confirm);
            return 0;
        default:
            if (confirm) return Confirm(row);
            if (!page.empty())
                Leave();
            else if (right && row.type == Row::Link)
                Enter(row.text);
            return 0;
        }
    }
    if (!right && !confirm) return 0;
    switch (row.type) {
    case Row::Slot:
        slot = (slot % kStateSlots) + 1;
        return 0;
    case Row::Sound:
        if (muted && setMuted) setMuted(!muted());
        return 0;
    case Row::Speed:
        AdjustSpeed(1, confirm);
        return 0;
    case Row::Feature:
        AdjustFeature(row.value, 1, confirm);
        return 0;
    default:
        if (confirm) return Confirm(row);
        if (row.type == Row::Link) Enter(row.text);
        return 0;
    }
}

void Menu::AdjustSpeed(int step, bool confirm) {
    const int n = int(speeds.size());
    if (n == 0) return;  // a row left from an earlier configuration
    // Confirm ignores step and wraps forward, so it alone can reach every speed; the arrows stop
    // at the ends.
    speed = confirm ? (speed + 1) % n : std::clamp(speed + step, 0, n - 1);
}

void Menu::AdjustFeature(uint64_t index, int step, bool confirm) {
    if (index >= features.size()) return;  // a row left from an earlier configuration
    const MenuFeature& f = features[index];
    if (!confirm && f.choices.empty()) {
        // On/off features change only by confirm; left still leaves a page.
        if (step < 0 && !page.empty()) Leave();
        return;
    }
    const int32_t v = value ? value(index) : 0;
    if (!setValue) return;
    if (f.choices.empty()) {
        setValue(index, v == 0 ? 1 : 0);
        return;
    }
    // Widened so that the largest stored value cannot overflow on the step.
    const int64_t n = int64_t(f.choices.size());
    // With three choices and a value of 2, Confirm gives 3 % 3 = 0, while a step to the right
    // stays at 2.
    const int64_t next = confirm ? (int64_t(v) + 1) % n : std::clamp<int64_t>(int64_t(v) + step, 0, n - 1);
    setValue(index, int32_t(next));
}

uint64_t Menu::Confirm(const Row& row) {
    switch (row.type) {
    case Row::SaveState:
        return SaveState;
    case Row::LoadState:
        return LoadState;
    case Row::Quit:
        return Quit;
    case Row::Board:
        if (row.value >= rowCopies.size()) return None;
        // A row whose bits are 7 returns 0x0000000700000004. The widening must come before the
        // shift, or the parameter would be lost.
        return Board | uint64_t(rowCopies[row.value].bits) << 32;
    case Row::Command:
        if (row.value >= commands.size()) return None;
        return Command | (row.value & 0xFFFFFFFFu) << 32;
    case Row::Resume:
        open = false;
        return None;
    case Row::Link:
        Enter(row.text);
        return None;
    case Row::Back:
        Leave();
        return None;
    default:
        return None;
    }
}

}  // namespace recomp
