#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rules/game_reset.hpp"
#include "rules/levels.hpp"
#include "support/frame_checks.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::SoundStart;

// Where every game's score counter starts.
constexpr std::int64_t counter_start = GameState::score_start;

// A game just begun from the start screen, with the clock at 0 and no chance events unless a
// test scripts them.
class PlayStep : public ::testing::Test {
  protected:
    PlayStep() { game.start_game(); }

    std::ptrdiff_t sounds_of(const std::string& file) const {
        return std::count(game.sounds.begin(), game.sounds.end(), file);
    }

    // Puts the player's shot in flight where its next climb takes it to (x, y).
    void shot_climbing_to(int x, int y) {
        state.bullet.state = "fire";
        state.bullet.x = x;
        state.bullet.y = y + 5;
    }

    // Puts an enemy shot in play where its next fall takes it to (x, y).
    void enemy_shot_falling_to(int x, int y) {
        EnemyBullet shot(game.media);
        shot.fire(0, 0);
        shot.x = x;
        shot.y = y - 5;
        state.enemy_bullets.push_back(std::move(shot));
    }

    // Of the places near x where the last frame might show the mystery ship at its height, y 50,
    // those where it does.
    std::vector<int> mystery_ship_drawn_near(int x) const {
        const Picture frame = game.frame();
        std::vector<int> places;
        for (int place = x - 2; place <= x + 2; ++place) {
            if (testing::shows_picture(frame, mystery_ship, place, 50)) {
                places.push_back(place);
            }
        }
        return places;
    }

    // Whether the last frame is black where the mystery ship would stand with its left edge at x.
    bool no_mystery_ship_at(int x) const {
        return testing::black_box(game.frame(), x, 50, mystery_ship.width, mystery_ship.height);
    }

    ScriptedGame game;
    GameState& state = game.state();
    const Picture mystery_ship = load_picture("MysteryCheese.png");
};

// Input

TEST_F(PlayStep, ReleasingEitherKeyStopsTheShip) {
    game.press(Key::a);
    game.pass();
    EXPECT_EQ(state.player.x, 367);
    game.press(Key::d);
    game.pass();
    EXPECT_EQ(state.player.x, 370);
    game.release(Key::d);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
    EXPECT_EQ(state.player.x, 370);
}

TEST_F(PlayStep, HeldKeysMoveTheShipToItsLimitsOnTheirFrames) {
    game.press(Key::a);
    game.pass(123);
    EXPECT_EQ(state.player.x, 1);
    game.pass();
    EXPECT_EQ(state.player.x, 0);
    game.release(Key::a);
    game.press(Key::d);
    game.pass(221);
    EXPECT_EQ(state.player.x, 663);
}

TEST_F(PlayStep, SpaceFiresFromTheShipAndTheShotClimbsInTheSameFrame) {
    game.press(Key::space);
    game.pass();
    EXPECT_EQ(state.bullet.state, "fire");
    EXPECT_EQ(state.bullet.x, 386);
    EXPECT_EQ(state.bullet.y, 565);
    EXPECT_EQ(sounds_of("shoot.wav"), 1);
}

TEST_F(PlayStep, SpaceWhileTheShotFliesIsLost) {
    game.press(Key::space);
    game.pass();
    game.press(Key::space);
    game.pass();
    EXPECT_EQ(state.bullet.y, 560);
    EXPECT_EQ(sounds_of("shoot.wav"), 1);
    game.pass(112);  // the shot comes back to rest on its 114th climb
    EXPECT_EQ(state.bullet.state, "ready");
    EXPECT_EQ(sounds_of("shoot.wav"), 1);
    game.press(Key::space);
    game.pass();
    EXPECT_EQ(state.bullet.state, "fire");
}

TEST_F(PlayStep, QuitDuringPlayFinishesTheFrameAndKeepsTheRecord) {
    const Enemy& target = state.enemies[0];
    shot_climbing_to(target.x + 16, target.y + target.image.height() - 1);
    game.quit();
    game.pass();
    EXPECT_FALSE(state.running);
    EXPECT_EQ(state.score_value, 60);
    EXPECT_EQ(game.dir.read("highscore.json"), R"({"high_score": 60})");
}

// The player's shot

TEST_F(PlayStep, ShotTakesOnlyTheFirstEnemyItOverlapsInListOrder) {
    const int x = state.enemies[0].x;
    const int y = state.enemies[0].y;
    state.enemies[10].y = y + 10;  // the enemy below now overlaps the first one's place too
    shot_climbing_to(x + 16, y + state.enemies[0].image.height() - 1);
    game.pass();
    ASSERT_EQ(state.enemies.size(), 49u);
    EXPECT_EQ(state.enemies[0].x, 55);
    EXPECT_EQ(state.enemies[9].y, y + 10) << "the enemy below must survive";
    EXPECT_EQ(state.score_value, 60);
    EXPECT_EQ(state.bullet.state, "ready");
    EXPECT_EQ(state.bullet.x, 370);
    EXPECT_EQ(state.bullet.y, 580);
    EXPECT_EQ(sounds_of("zarnidkilled.wav"), 1);
}

TEST_F(PlayStep, PointsGoByRow) {
    struct Case {
        std::size_t index;
        int points;
    };
    for (const Case c : {Case{0, 50}, Case{19, 50}, Case{20, 20}, Case{39, 20}, Case{45, 10}}) {
        reset_game(state);
        std::vector<Enemy> target;
        target.push_back(std::move(state.enemies[c.index]));
        state.enemies = std::move(target);
        shot_climbing_to(state.enemies[0].x + 16, state.enemies[0].y + 1);
        game.pass();
        EXPECT_EQ(state.score_value, counter_start + c.points) << "enemy " << c.index;
    }
}

TEST_F(PlayStep, ShotThatHitsTheMysteryShipScoresAndFliesOnIntoAnEnemy) {
    state.spaceship.state = "moving";
    state.spaceship_spawned = true;
    state.spaceship.x = 150 + 1.75;
    const Enemy& target = state.enemies[3];  // x 155, y 70
    shot_climbing_to(target.x + 10, target.y - 10);
    game.pass();
    EXPECT_EQ(state.score_value, counter_start + 1500 + 50);
    EXPECT_EQ(state.spaceship.state, "can_spawn");
    EXPECT_EQ(state.spaceship.x, 718.0);
    EXPECT_TRUE(state.spaceship_spawned);
    EXPECT_EQ(state.enemies.size(), 49u);
    EXPECT_EQ(state.bullet.state, "ready");
    EXPECT_EQ(sounds_of("zarnidkilled.wav"), 2);
}

TEST_F(PlayStep, WaitingShipAndRestingShotStillMeet) {
    // A shot resting where it left the top of the window lies under the waiting ship.
    state.bullet.x = 720;
    state.bullet.y = 60;
    game.pass();
    EXPECT_EQ(state.score_value, counter_start + 1500);
    EXPECT_EQ(state.bullet.state, "ready");
}

// The mystery ship

// Only a draw of 0 launches the ship. In its launch frame the ship restarts the music first, then
// plays its one-shot effect, and is drawn over the field at x 716 (716.25 rounded down).
TEST_F(PlayStep, MysteryShipLaunchesOnADrawOfZeroAndIsDrawnOverTheField) {
    const std::vector<SoundStart> launch_sounds{{SoundKind::music, "ufo_lowpitch.wav"},
                                                {SoundKind::effect, "ufo_lowpitch.wav"}};
    struct Case {
        int draw;
        bool launches;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(::testing::Message() << "a draw of " << c.draw);
        reset_game(state);
        game.sound_starts.clear();
        state.enemies[9].x = 716;  // an enemy of the field where the ship is drawn
        state.enemies[9].y = 50;
        game.draws({c.draw});
        game.pass();
        EXPECT_EQ(state.spaceship.state, c.launches ? "moving" : "can_spawn");
        EXPECT_EQ(state.spaceship_spawned, c.launches);
        EXPECT_EQ(state.spaceship.x, c.launches ? 716.25 : 718.0);
        EXPECT_EQ(game.sound_starts, c.launches ? launch_sounds : std::vector<SoundStart>{});
        EXPECT_EQ(mystery_ship_drawn_near(717),
                  c.launches ? std::vector<int>{716} : std::vector<int>{});
    }
}

// An uninterrupted flight: the music restarts in each of its 447 frames, the effect plays once,
// and the frame in which the ship leaves at the left draws it back at x 718, for the last time.
TEST_F(PlayStep, MysteryShipFlightEndsDrawnAtItsStartPlace) {
    game.draws({0});
    game.pass(446);
    EXPECT_EQ(state.spaceship.x, -62.5);
    EXPECT_EQ(state.spaceship.state, "moving");
    game.pass();
    EXPECT_EQ(state.spaceship.state, "can_spawn");
    EXPECT_EQ(state.spaceship.x, 718.0);
    EXPECT_EQ(mystery_ship_drawn_near(717), std::vector<int>{718});
    EXPECT_EQ(std::count(game.sound_starts.begin(), game.sound_starts.end(),
                         SoundStart{SoundKind::music, "ufo_lowpitch.wav"}),
              447);
    EXPECT_EQ(std::count(game.sound_starts.begin(), game.sound_starts.end(),
                         SoundStart{SoundKind::effect, "ufo_lowpitch.wav"}),
              1);
    game.pass();
    EXPECT_TRUE(no_mystery_ship_at(718));
}

// However its flight ended, the ship does not fly again in the same level, whatever the draws.
TEST_F(PlayStep, MysteryShipFliesOnceALevelWhetherItLeftOrWasHit) {
    enum class End { left_at_the_left, hit };
    for (const End end : {End::left_at_the_left, End::hit}) {
        SCOPED_TRACE(end == End::hit ? "hit" : "left at the left");
        reset_game(state);
        game.draw_when_idle(1000);
        game.draws({0});
        game.pass();
        ASSERT_EQ(state.spaceship.state, "moving");
        if (end == End::hit) {
            shot_climbing_to(720, 55);  // the ship moves on to x 714.5 first, 64 wide
        } else {
            state.spaceship.x = -62.5;  // its next move takes it out
        }
        game.pass();
        ASSERT_EQ(state.spaceship.state, "can_spawn");
        EXPECT_EQ(state.score_value, end == End::hit ? counter_start + 1500 : counter_start);
        game.sound_starts.clear();
        game.draw_when_idle(0);
        game.pass(60);
        EXPECT_EQ(state.spaceship.state, "can_spawn");
        EXPECT_EQ(state.spaceship.x, 718.0);
        EXPECT_TRUE(state.spaceship_spawned);
        EXPECT_EQ(std::count_if(game.sound_starts.begin(), game.sound_starts.end(),
                                [](const SoundStart& s) { return s.file == "ufo_lowpitch.wav"; }),
                  0);
    }
}

TEST_F(PlayStep, MysteryShipInFlightIsNotDrawnOnTheGameOverScreen) {
    game.draws({0});
    game.pass(10);
    const int x = state.spaceship.pixel_x();
    ASSERT_EQ(mystery_ship_drawn_near(x), std::vector<int>{x});
    state.enemies[40].y = 530;
    game.pass();
    ASSERT_TRUE(state.gameOver);
    game.pass();
    EXPECT_EQ(state.spaceship.state, "moving");
    EXPECT_TRUE(no_mystery_ship_at(x));
}

// The formation

TEST_F(PlayStep, FormationTurnsOnItsFifteenthStep) {
    for (int step = 1; step <= 14; ++step) {
        game.advance(1001);
        game.pass();
    }
    EXPECT_EQ(state.enemies[9].x, 665);
    EXPECT_EQ(state.enemies[9].y, 70);
    game.advance(1001);
    game.pass();
    EXPECT_EQ(state.enemies[9].x, 650);
    EXPECT_EQ(state.enemies[9].y, 90);
    EXPECT_EQ(state.enemies[0].x, 200);
    EXPECT_EQ(state.enemies[0].x_change, -15);
}

TEST_F(PlayStep, FormationStepsOnlyWhenMoreThanTheDelayHasPassed) {
    struct Case {
        std::uint32_t wait;
        int x;
    };
    for (const Case c : {Case{1000, 5}, Case{1001, 20}}) {
        ScriptedGame fresh;
        fresh.start_game();
        fresh.advance(c.wait);
        fresh.pass();
        EXPECT_EQ(fresh.state().enemies[0].x, c.x) << "after " << c.wait << " ms";
        if (c.x != 5) {
            EXPECT_EQ(fresh.state().last_move_time, c.wait);
        }
    }
}

TEST_F(PlayStep, FirstFormationStepOfAGameComesAtOnceAfterALongWait) {
    ScriptedGame fresh;
    fresh.set_time(60000);
    fresh.start_game();
    fresh.pass();
    EXPECT_EQ(fresh.state().enemies[0].x, 20);
}

// A member standing exactly on a side limit turns the whole formation and drops it by 20; one a
// pixel inside the limit does not.
TEST_F(PlayStep, FormationTurnsAtItsSideLimitsExactly) {
    struct Case {
        int x;
        int x_change;
        bool turns;
    };
    for (const Case c :
         {Case{0, -15, true}, Case{1, -15, false}, Case{662, 15, false}, Case{663, 15, true}}) {
        SCOPED_TRACE(::testing::Message() << "a member at x " << c.x);
        reset_game(state);
        for (Enemy& enemy : state.enemies) {
            enemy.x_change = c.x_change;
        }
        state.enemies[12].x = c.x;  // row 1, column 2
        game.advance(1001);
        game.pass();
        const int x_change = c.turns ? -c.x_change : c.x_change;
        const int drop = c.turns ? 20 : 0;
        EXPECT_EQ(state.enemies[12].x, c.x + x_change);
        EXPECT_EQ(state.enemies[12].y, 120 + drop);
        EXPECT_EQ(state.enemies[0].x, 5 + x_change);
        EXPECT_EQ(state.enemies[0].y, 70 + drop);
        EXPECT_EQ(state.enemies[49].x, 455 + x_change);
        EXPECT_EQ(state.enemies[49].y, 270 + drop);
        EXPECT_TRUE(std::all_of(state.enemies.begin(), state.enemies.end(),
                                [&](const Enemy& e) { return e.x_change == x_change; }));
    }
}

// With the two left columns shot away, the column that starts at x 105 is the leftmost: on the
// way back it reaches x 0 exactly, and the next step turns the formation there.
TEST_F(PlayStep, FormationWithoutItsLeftColumnsTurnsAtXZero) {
    std::erase_if(state.enemies, [](const Enemy& e) { return e.x < 105; });
    ASSERT_EQ(state.enemies.size(), 40u);
    const auto step = [&] {
        game.advance(1001);
        game.pass();
    };
    for (int n = 1; n <= 15; ++n) {  // out to the right, turning on the 15th step
        step();
    }
    EXPECT_EQ(state.enemies[0].x, 300);
    EXPECT_EQ(state.enemies[0].y, 90);
    for (int n = 1; n <= 20; ++n) {
        step();
    }
    EXPECT_EQ(state.enemies[0].x, 0);
    EXPECT_EQ(state.enemies[0].y, 90);
    step();
    EXPECT_EQ(state.enemies[0].x, 15);
    EXPECT_EQ(state.enemies[0].y, 110);
    EXPECT_EQ(state.enemies[0].x_change, 15);
}

// The formation steps first in a frame: an enemy fires, and the player's shot is tested, at the
// positions after this frame's step. The first enemy stands at x 5 and steps to x 20.
TEST_F(PlayStep, FormationStepsBeforeEnemiesFireAndBeforeTheShotIsTested) {
    struct Case {
        int shot_x;
        bool hits;
    };
    // Width 36 and 4: a shot at x 41 meets only the stepped enemy, one at 16 only the old place.
    for (const Case c : {Case{41, true}, Case{16, false}}) {
        SCOPED_TRACE(::testing::Message() << "a shot at x " << c.shot_x);
        reset_game(state);
        state.enemy_bullets.clear();
        game.draws({1000, 0});  // no mystery ship; the first enemy fires
        shot_climbing_to(c.shot_x, 80);
        game.advance(1001);
        game.pass();
        ASSERT_EQ(state.enemy_bullets.size(), 1u);
        EXPECT_EQ(state.enemy_bullets[0].x, 20 + 16);
        EXPECT_EQ(state.enemy_bullets[0].y, 70 + 10 + 5);
        EXPECT_EQ(state.enemies.size(), c.hits ? 49u : 50u);
        EXPECT_EQ(state.score_value, c.hits ? counter_start + 50 : counter_start);
    }
}

TEST_F(PlayStep, EnemyBelowTheLineEndsTheGameWithLivesLeft) {
    state.enemies[7].y = 525;
    game.pass();
    EXPECT_FALSE(state.gameOver);
    state.enemies[7].y = 530;
    game.pass();
    EXPECT_TRUE(state.gameOver);
    EXPECT_EQ(state.player_health.lives, 3);
}

// Enemy fire

TEST_F(PlayStep, EarlierEnemiesFireFirstUnderTheCap) {
    increase_level(state);  // bullet_speed 11, bullet_cap 2
    // The launch draw, then one draw for each of the 50 enemies in list order.
    std::vector<int> draws(51, 1000);
    draws[1 + 5] = 10;
    draws[1 + 7] = 0;
    draws[1 + 9] = 3;
    for (const int draw : draws) {
        game.draws({draw});
    }
    game.pass();
    EXPECT_EQ(game.draws_left(), 0u) << "every enemy draws, even once the cap is reached";
    ASSERT_EQ(state.enemy_bullets.size(), 2u);
    EXPECT_EQ(state.enemy_bullets[0].x, 255 + 16);
    EXPECT_EQ(state.enemy_bullets[0].y, 70 + 10 + 5);
    EXPECT_EQ(state.enemy_bullets[1].x, 355 + 16);
}

TEST_F(PlayStep, DrawAtTheThresholdDoesNotFire) {
    std::vector<int> draws(51, 1000);
    draws[1] = 1;  // bullet_speed is 1: only a 0 fires
    for (const int draw : draws) {
        game.draws({draw});
    }
    game.pass();
    EXPECT_TRUE(state.enemy_bullets.empty());
}

TEST_F(PlayStep, ShotsLeaveAtTheBottomWithoutSkippingOthers) {
    enemy_shot_falling_to(100, 655);  // leaves
    enemy_shot_falling_to(200, 400);
    enemy_shot_falling_to(300, 654);  // leaves
    enemy_shot_falling_to(400, 650);
    game.pass();
    ASSERT_EQ(state.enemy_bullets.size(), 2u);
    EXPECT_EQ(state.enemy_bullets[0].x, 200);
    EXPECT_EQ(state.enemy_bullets[0].y, 400);
    EXPECT_EQ(state.enemy_bullets[1].x, 400);
    EXPECT_EQ(state.enemy_bullets[1].y, 650);
}

TEST_F(PlayStep, SeveralShotsHitInOneFrameAndLivesStopAtZero) {
    for (int i = 0; i < 4; ++i) {
        enemy_shot_falling_to(state.player.x + 4 * i, state.player.y + 2);
    }
    enemy_shot_falling_to(10, 300);
    game.pass();
    EXPECT_EQ(state.player_health.lives, 0);
    EXPECT_TRUE(state.gameOver);
    ASSERT_EQ(state.enemy_bullets.size(), 1u);
    EXPECT_EQ(state.enemy_bullets[0].x, 10);
}

TEST_F(PlayStep, LastLifeLostStillLetsTheFrameFinish) {
    state.player_health.lives = 1;
    enemy_shot_falling_to(state.player.x, state.player.y);
    // The shot is about to take the last enemy, and the wait for the level-up is long over.
    std::vector<Enemy> last;
    last.push_back(std::move(state.enemies[49]));
    state.enemies = std::move(last);
    state.next_level_time = 0;
    game.set_time(5000);
    shot_climbing_to(state.enemies[0].x + 16, state.enemies[0].y + 1);
    game.pass();
    EXPECT_TRUE(state.gameOver);
    EXPECT_EQ(state.player_health.lives, 0);
    EXPECT_EQ(state.score_value, 20);
    EXPECT_EQ(game.dir.read("highscore.json"), R"({"high_score": 20})");
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.enemies.size(), 50u);
}

// Level-up

TEST_F(PlayStep, ClearedWaveLevelsUpOnlyAfterMoreThanASecond) {
    state.enemies.clear();
    game.set_time(2000);
    game.pass();
    EXPECT_EQ(state.next_level_time, 2000u);
    game.set_time(3000);
    game.pass();
    EXPECT_EQ(state.level, 1);
    EXPECT_TRUE(state.enemies.empty());
    game.set_time(3001);
    game.pass();
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.enemies.size(), 50u);
    EXPECT_FALSE(state.next_level_time.has_value());
}

TEST_F(PlayStep, GameEndedDuringTheWaitLevelsUpAtOnceWhenTheNextWaveIsCleared) {
    state.enemies.clear();
    game.set_time(2000);
    game.pass();
    state.player_health.lives = 1;
    enemy_shot_falling_to(state.player.x, state.player.y);
    game.set_time(2500);
    game.pass();
    ASSERT_TRUE(state.gameOver);
    EXPECT_EQ(state.next_level_time, 2000u);

    const Rect& restart = state.restart_button.rect;
    game.click(restart.left + 1, restart.top + 1);
    game.pass();
    game.start_game();
    EXPECT_EQ(state.next_level_time, 2000u);
    game.set_time(9000);
    game.pass(3);
    EXPECT_EQ(state.level, 1);
    EXPECT_EQ(state.enemies.size(), 50u);

    state.enemies.erase(state.enemies.begin() + 1, state.enemies.end());
    shot_climbing_to(state.enemies[0].x + 16, state.enemies[0].y + 1);
    game.pass();
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.enemies.size(), 50u);
}

TEST_F(PlayStep, EnemyShotsInFlightCarryOverALevelUp) {
    enemy_shot_falling_to(50, 300);
    state.enemies.clear();
    state.next_level_time = 0;
    game.set_time(1001);
    game.pass();
    EXPECT_EQ(state.level, 2);
    ASSERT_EQ(state.enemy_bullets.size(), 1u);
    EXPECT_EQ(state.enemy_bullets[0].y, 300);
}

// The clock

// The tick counter wraps to 0 after about 49.7 days of running. Both timers, the formation's
// step (1000 ms at level 1) and the wait before a level-up (1000 ms), count across the wrap.
TEST(PlayStepClock, TimersCountAcrossTheWrapOfTheTickCounter) {
    constexpr std::uint32_t last_reading = 0xffff'ffff;  // 2^32 - 1, the wrap comes after it
    struct Case {
        std::uint32_t since;
        std::uint32_t now;
        bool due;
    };
    for (const Case c : {
             Case{last_reading - 1000, last_reading, false},  // up to the wrap: 1000 ms
             Case{last_reading - 1001, last_reading, true},   // 1001 ms
             Case{last_reading - 999, 0, false},              // onto the wrap
             Case{last_reading - 499, 500, false},            // across it
             Case{last_reading - 499, 501, true},
             Case{last_reading - 499, 600, true},
             Case{last_reading, 999, false},
             Case{last_reading, 1000, true},
         }) {
        SCOPED_TRACE(::testing::Message() << "from " << c.since << " to " << c.now);
        ScriptedGame game(c.since);
        game.start_game();
        GameState& state = game.state();
        ASSERT_EQ(state.last_move_time, c.since);
        game.set_time(c.now);
        game.pass();
        EXPECT_EQ(state.enemies[0].x, c.due ? 20 : 5);
        EXPECT_EQ(state.last_move_time, c.due ? c.now : c.since);

        state.enemies.clear();
        state.next_level_time = c.since;
        game.pass();
        EXPECT_EQ(state.level, c.due ? 2 : 1);
        EXPECT_EQ(state.enemies.size(), c.due ? 50u : 0u);
    }
}

}  // namespace
}  // namespace vexilor
