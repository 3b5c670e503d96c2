#include <gtest/gtest.h>

#include <cstdlib>

#include "launcher/app.h"
#include "tests/launcher/library_fixture.h"
#include "tests/launcher/render_fixture.h"
#include "tests/launcher/golden_check.h"

namespace launcher_test {
namespace {

// Library mode drawn: the "Games" page with a ready game, an unusable one,
// one without a set and a stopped one's line, and the ready game's title
// page with the features only it has.
TEST(LibraryPages, GamesAndTitlePages) {
    Renderer r;
    LibraryApp lib;
    for (auto& d : lib.descriptions) {
        d.nearby = nullptr;
        d.check = [](const std::string& path) {
            return launcher::FileCheck{path.find("bad") == std::string::npos ? 0 : 2,
                                       path.find("bad") == std::string::npos ? "Ready to play." : "Not usable."};
        };
    }
    App& app = lib.Make(3, {true, true, true});
    app.window = r.window;
    app.use_game_file(0, "/sets/a.zip");
    app.use_game_file(1, "/sets/bad.zip");
    app.slots[2]->error = "The game program could not be started.";
    app.slots[0]->features.push_back({"a_only", "extras", "Only in A", "Something A has.", recomp::kFeatureOwn, {}});
    app.find_shared();

    EXPECT_EQ(app.page_count(), 4);  // Games, Features, Controllers and A's page
    app.selected = 0;
    r.Frames(app, 45);
    ASSERT_TRUE(r.Save((lib.dir / "games.png").string()));
    ExpectGolden(lib.dir / "games.png", "library_games.png");

    app.selected = 3;
    r.Frames(app, 45);
    EXPECT_EQ(app.current, 0u);
    ASSERT_TRUE(r.Save((lib.dir / "title.png").string()));
    ExpectGolden(lib.dir / "title.png", "library_title.png");

    app.selected = 1;
    r.Frames(app, 45);
    ASSERT_TRUE(r.Save((lib.dir / "features.png").string()));
    ExpectGolden(lib.dir / "features.png", "library_features.png");
}

}  // namespace
}  // namespace launcher_test
