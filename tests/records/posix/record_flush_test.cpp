// When the record goes to the disk: its data and then its folder's entry, once in the frame that
// ends a game and once when the program ends, and in no other frame, so that play never waits for
// the disk. Every fsync the game makes is noted on its way (support/disk_flushes.hpp).

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "objects/enemy_bullet.hpp"
#include "shell/frame_loop.hpp"
#include "support/posix/disk_flushes.hpp"
#include "support/scripted_game.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

using testing::disk_flushes;
using testing::DiskFlush;
using testing::flush_of;
using testing::forget_disk_flushes;
using testing::ScriptedGame;

std::vector<DiskFlush> record_then_folder(const ScriptedGame& game) {
    return {flush_of((game.dir.path() / "highscore.json").string()),
            flush_of(game.dir.path().string())};
}

struct GoingOn {
    const char* name;
    std::function<void(ScriptedGame&)> frame;
};

class FramesOfPlay : public ::testing::TestWithParam<GoingOn> {};

TEST_P(FramesOfPlay, ThatDoNotEndTheGameNeverFlush) {
    ScriptedGame game(0, std::string(R"({"high_score": 40})"));
    game.start_game();
    forget_disk_flushes();
    for (int frame = 0; frame < 5; ++frame) {
        GetParam().frame(game);
    }
    ASSERT_FALSE(game.state().gameOver);
    EXPECT_EQ(disk_flushes(), std::vector<DiskFlush>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, FramesOfPlay,
                         ::testing::Values(GoingOn{"reading_the_record",
                                                   [](ScriptedGame& game) { game.pass(); }},
                                           GoingOn{"raising_the_record",
                                                   [](ScriptedGame& game) {
                                                       game.state().score_value =
                                                           game.state().high_score + 10;
                                                       game.pass();
                                                   }},
                                           GoingOn{"losing_a_life_not_the_last",
                                                   [](ScriptedGame& game) {
                                                       if (game.state().player_health.lives > 1) {
                                                           game.state().player_health.loose_life();
                                                       }
                                                       game.pass();
                                                   }}),
                         vexilor::testing::row_name);

struct Ending {
    const char* name;
    std::function<void(GameState&)> end;
};

class GameEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(GameEnding, FlushesTheRecordThenItsFolderInThatFrameOnly) {
    ScriptedGame game(0, std::string(R"({"high_score": 40})"));
    game.start_game();
    game.state().score_value = 90;
    game.pass();
    forget_disk_flushes();

    GetParam().end(game.state());
    game.pass();
    ASSERT_TRUE(game.state().gameOver);
    EXPECT_EQ(disk_flushes(), record_then_folder(game));

    forget_disk_flushes();
    game.pass(3);  // the game-over screen
    EXPECT_EQ(disk_flushes(), std::vector<DiskFlush>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GameEnding,
    ::testing::Values(Ending{"last_life_lost",
                             [](GameState& state) {
                                 while (state.player_health.lives > 1) {
                                     state.player_health.loose_life();
                                 }
                                 EnemyBullet shot(state.media);  // falling onto the ship
                                 shot.fire(0, 0);
                                 shot.x = state.player.x;
                                 shot.y = state.player.y;
                                 state.enemy_bullets.push_back(std::move(shot));
                             }},
                      Ending{"wave_too_low",
                             [](GameState& state) { state.enemies.front().y = 600; }}),
    vexilor::testing::row_name);

// The record raised in the loop's last pass, the one that handles the quit: flushed after that
// write (a rename gives the record a new inode, so a flush before it would show).
TEST(ProgramEnd, FlushesTheRecordThenItsFolderAfterTheLastWrite) {
    ScriptedGame game(0, std::string(R"({"high_score": 40})"));
    game.start_game();
    forget_disk_flushes();
    game.state().score_value = 90;
    game.quit();
    run_frame_loop(game.state());
    ASSERT_EQ(game.dir.read("highscore.json"), R"({"high_score": 90})");
    EXPECT_EQ(disk_flushes(), record_then_folder(game));
}

// Quitting from the start screen leaves the record as this run found it: nothing to flush and
// nothing to say, even from a disk that would refuse the flush.
TEST(ProgramEnd, FromTheStartScreenFlushesAndPrintsNothing) {
    for (const int refusal : {0, EIO}) {
        SCOPED_TRACE(refusal == 0 ? "a disk that flushes" : "a disk that refuses flushes");
        ScriptedGame game(0, std::string(R"({"high_score": 40})"));
        forget_disk_flushes();
        testing::refuse_disk_flushes(refusal);
        ::testing::internal::CaptureStdout();
        game.pass(2);
        game.quit();
        run_frame_loop(game.state());
        const std::string printed = ::testing::internal::GetCapturedStdout();
        testing::refuse_disk_flushes(0);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(disk_flushes(), std::vector<DiskFlush>{});
        EXPECT_EQ(game.dir.read("highscore.json"), R"({"high_score": 40})");
    }
}

// Without a record there is nothing to flush, and nothing is made for it.
TEST(ProgramEnd, WithoutARecordFlushesNothing) {
    ScriptedGame game;
    forget_disk_flushes();
    game.quit();
    run_frame_loop(game.state());
    EXPECT_EQ(disk_flushes(), std::vector<DiskFlush>{});
    EXPECT_FALSE(game.dir.exists("highscore.json"));
}

}  // namespace
}  // namespace vexilor
