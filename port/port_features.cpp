/*
 * Puts the port's options into the game's feature registry and turns three of the stored choices
 * into numbers the front end can use. The link between the two halves is the id string and the
 * position of each choice in its list, so ids, list order and the clamps below must change
 * together. The accessors look the value up on every call and keep no copy.
 */
#include "port/port_features.h"

#include <algorithm>

#include "game/game.h"

namespace port {

void RegisterPortFeatures() {
    std::vector<arcrun::Feature>& features = arcrun::TheGame().features;
    features.push_back({"run_ahead", "Game", "Run-ahead",
                        "Reduce input latency by simulating extra frames. Uses more CPU.", 0,
                        {"Off", "1 frame", "2 frames"}});
    features.push_back({"arcade_timing", "Game", "Arcade timing",
                        "Use TRS-X board timing, including original slowdowns.", 0, {}});
    features.push_back({"display_scaling", "Display", "Scaling",
                        "Choose sharp, whole-pixel or smooth scaling.", 0,
                        {"Sharp", "Whole pixels", "Smooth"}});
    // The last two choices, 3 and 4, both come out of DisplayShape as 3; code that must tell them
    // apart has to read the feature itself.
    features.push_back({"display_shape", "Display", "Picture shape",
                        "Choose original 4:3, stretched fill, or wide scene rendering. Opening stays 4:3.", 0,
                        {"4:3", "Square pixels", "Fill", "Wide (safe)", "Wide (experimental)"}});
    features.push_back({"interface_language", "Display", "Interface language",
                        "Choose the language used by the PC game's menus. The arcade game's text stays original.",
                        0, {"English", "Portuguese", "Spanish", "Japanese", "French"}});
    features.push_back({"display_crt", "Display", "CRT filter", "Add CRT scanlines and a subtle colour mask.", 0,
                        {"Off", "Light", "Strong"}});
    features.push_back({"display_curvature", "Display", "CRT geometry", "Curve the picture like CRT glass.", 0,
                        {"Flat", "Curved"}});
    // The labels follow the order of kTimes, not of size: choice 0 is 3x, or 672 lines, and choice
    // 1 is 2x, or 448. A new size needs its entry in both lists and a higher bound in WindowSize.
    features.push_back({"window_size", "Display", "Window size",
                        "Set the initial window size. Drag its edges to resize it later.", 0,
                        {"3x", "2x", "4x", "5x", "6x"}});
    // Tested once, at the time of the call, so the game's soundCount must be set by then.
    if (arcrun::TheGame().soundCount != 0) {
        features.push_back(
            {"custom_soundtrack", "Sound", "Custom soundtrack",
             "Plays your own music files in place of the board's music; the sound effects and voices are the "
             "board's. Files named for the game's songs (songs.txt in the folder lists them) replace those songs; "
             "a folder of any other music plays as a playlist, one file after another. The folder is chosen on "
             "the launcher's game page. Shuffled: the playlist in a random order.",
             arcrun::kFeatureEnhanced,
             {"Off", "On", "On, shuffled"}});
    }
}

// The result is cast straight to the presenter's Scaling, so the clamp keeps a stray stored value
// from becoming an undefined choice.
int DisplayScaling() { return std::clamp(arcrun::FeatureValue("display_scaling"), 0, 2); }

int DisplayShape() { return std::clamp(arcrun::FeatureValue("display_shape"), 0, 3); }

// The clamp also guards the array index: a stored 7 reads entry 4 and gives 6, a stored -1 reads
// entry 0 and gives 3.
int WindowSize() { return kTimes[std::clamp(arcrun::FeatureValue("window_size"), 0, 4)]; }

}  // namespace port
