// The real program killed outright (SIGKILL) at random moments of play, many times over on the
// same record file, in a real X window on a private Xvfb server: after each kill the file holds
// a whole record in its written form, never smaller than the one before.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "media/picture.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

using vexilor::testing::GameDir;
using vexilor::testing::written_record;

constexpr Milliseconds patience = 30s;

TEST(RecordUnderSigkill, TheRealProgramLeavesAWholeRecordEveryTime) {
    GameDir dir;
    // Below 10, so the first frame of the first game writes; later games write as they pass it.
    dir.write("highscore.json", R"({"high_score": 3})");
    const VirtualDisplay display;
    std::mt19937 chance(20261216);  // the same moments on every run
    std::uniform_int_distribution<int> lifetime_ms(300, 4000);
    std::int64_t previous = 3;
    // A bound on the whole run: as many rounds as fit, up to 8.
    const auto deadline = std::chrono::steady_clock::now() + 45s;

    for (int round = 0; round < 8 && std::chrono::steady_clock::now() < deadline; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto game = std::make_unique<GameProcess>(
            dir.path(), std::vector<EnvironmentChange>{{"DISPLAY", display.name()},
                                                       {"WAYLAND_DISPLAY", std::nullopt},
                                                       {"SDL_VIDEODRIVER", std::nullopt},
                                                       {"SDL_AUDIODRIVER", "dummy"}});
        GameWindow window(display.name());
        ASSERT_TRUE(window.find(window_caption, patience)) << game->standard_error();
        const std::optional<std::string> not_started = start_a_game(window, patience);
        ASSERT_FALSE(not_started) << *not_started;

        // Play that raises the score: the ship starts under a column of the wave, and fires
        // again as soon as its shot is back.
        const auto end = std::chrono::steady_clock::now() + Milliseconds(lifetime_ms(chance));
        while (std::chrono::steady_clock::now() < end) {
            window.tap(key_space);
            std::this_thread::sleep_for(30ms);
        }
        ASSERT_FALSE(game->has_exited()) << "the game ended before it was killed";
        game.reset();  // SIGKILL, as the program is still running
        // The next round must not find this round's window before the server lets it go.
        ASSERT_TRUE(wait_until([&] { return window.capture().pixels.empty(); }, patience))
            << "the killed program's window stayed";

        const std::string text = dir.read("highscore.json");
        const std::optional<std::int64_t> record = written_record(text);
        ASSERT_TRUE(record.has_value()) << "the record file holds: \"" << text << "\"";
        ASSERT_GE(*record, previous) << "the record went back";
        previous = *record;
    }
    EXPECT_GE(previous, 10) << "no game wrote its record";
}

}  // namespace
}  // namespace vexilor::window
