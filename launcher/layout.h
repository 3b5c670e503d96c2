#pragma once
// The layout every launcher page draws with: cards, the page heading, the
// row separator and the card row (label left, one control right).
#include <functional>
#include <string>

#include "launcher/ui.h"

namespace layout {

// A card whose background is drawn behind its content once the content's
// height is known.
class Card {
public:
    explicit Card(float width);
    void end();

    ImDrawList* draw_list;
    ImVec2 start;
    float width;
};

void heading(const char* title, const char* subtitle, float width);
void inset_separator(float width);

// One card row: the label (and a help line when not empty) at the left, the
// control (control_width by control_height, unscaled) at the right, centred
// on the row's height. The control is drawn by `control` at the cursor.
void row(const std::string& label, const std::string& help, float card_width, float control_width,
         float control_height, const std::function<void()>& control);

}  // namespace layout
