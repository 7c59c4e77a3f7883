// A long scripted game: many thousands of passes of the real frame loop with random keys, clicks
// and chance, checking after every pass the facts that must hold whatever the player does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "replay/state_digest.hpp"
#include "support/game_dir.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::written_record;

// Enough passes for dozens of games at every pace the levels reach. VEXILOR_SOAK_PASSES sets
// another number, for a longer run by hand.
int soak_passes() {
    const char* text = std::getenv("VEXILOR_SOAK_PASSES");
    return text != nullptr ? std::max(1, std::atoi(text)) : 100'000;
}

// What happened over a run, counted from pass to pass.
struct Tally {
    int games_started = 0;
    int games_ended = 0;
    int restarts = 0;
    int levels_gained = 0;
    int enemies_destroyed = 0;
    int lives_lost = 0;
    int mystery_flights = 0;
    int shots_fired = 0;
    std::int64_t best_counter = 0;
    int highest_level = 1;
};

std::ostream& operator<<(std::ostream& out, const Tally& tally) {
    return out << "games started " << tally.games_started << ", ended " << tally.games_ended
               << ", restarts " << tally.restarts << ", levels gained " << tally.levels_gained
               << " (highest " << tally.highest_level << "), enemies destroyed "
               << tally.enemies_destroyed << ", lives lost " << tally.lives_lost
               << ", mystery flights " << tally.mystery_flights << ", shots fired "
               << tally.shots_fired << ", best counter " << tally.best_counter;
}

// A player pressing keys and clicking at random, steered by a few habits so that a long run
// sees everything: games end and begin again, and waves are cleared now and then. Chance draws
// come from their own seeded engine, one uniform draw of 0..1000 for every draw the game makes.
class SoakRun {
  public:
    explicit SoakRun(std::uint32_t seed) : chance_(seed), input_(seed * 2654435761U + 1U) {}

    // Runs one pass with fresh input and 16 or 17 ms on the clock. Gives a description of the
    // first broken rule, or an empty string.
    std::string pass() {
        top_up_draws();
        if (!state().game_started) {
            menu_input(state().start_button.rect);
        } else if (state().gameOver) {
            menu_input(state().restart_button.rect);
        } else {
            play_input();
        }
        const Before before = snapshot();
        game_.advance(one_in(2) ? 16 : 17);
        game_.pass();
        count(before);
        game_.sounds.clear();
        return broken_rule();
    }

    GameState& state() { return game_.state(); }
    const Tally& tally() const { return tally_; }

  private:
    // The flags and counts that tell what a pass did.
    struct Before {
        bool game_started;
        bool game_over;
        int level;
        std::size_t enemies;
        int lives;
        bool spaceship_spawned;
    };

    Before snapshot() {
        const GameState& s = state();
        return {s.game_started,        s.gameOver,         s.level, s.enemies.size(),
                s.player_health.lives, s.spaceship_spawned};
    }

    bool one_in(int n) { return std::uniform_int_distribution<int>(1, n)(input_) == 1; }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(input_); }

    // The game draws at most 51 times a pass (the mystery ship and 50 enemies); the queue
    // always holds more, so every draw comes from the engine in order.
    void top_up_draws() {
        std::uniform_int_distribution<int> draw(0, 1000);
        while (game_.draws_left() < 64) {
            game_.draws({draw(chance_)});
        }
    }

    void press(Key key, bool& held) {
        game_.press(key);
        held = true;
    }
    void release(Key key, bool& held) {
        game_.release(key);
        held = false;
    }

    // Keys and clicks that do nothing off the field, and now and then a press on the button.
    void menu_input(const Rect& button) {
        if (one_in(40)) {
            game_.click(between(button.left, button.left + button.width - 1),
                        between(button.top, button.top + button.height - 1), between(1, 3));
        }
        if (one_in(15)) {
            game_.click(between(0, 726), between(0, 653));
        }
        if (one_in(10)) {
            game_.media.move_pointer(between(0, 726), between(0, 653));
        }
        random_keys();
    }

    void random_keys() {
        if (one_in(12)) {
            held_space_ ? release(Key::space, held_space_) : press(Key::space, held_space_);
        }
        if (one_in(30)) {
            held_a_ ? release(Key::a, held_a_) : press(Key::a, held_a_);
        }
        if (one_in(30)) {
            held_d_ ? release(Key::d, held_d_) : press(Key::d, held_d_);
        }
    }

    // Mostly hunting: step aside from enemy shots about to land, otherwise slide under the
    // enemy nearest the ship, aiming where the formation will be when the shot gets there, and
    // fire. Sometimes wandering at random instead, and clicks that play ignores.
    void play_input() {
        if (one_in(400)) {
            hunting_ = !one_in(4);
        }
        if (one_in(200)) {
            game_.click(between(0, 726), between(0, 653), between(1, 3));
        }
        if (!hunting_) {
            random_keys();
            return;
        }
        const GameState& s = state();
        const int ship = s.player.x;
        int way = 0;
        int off = 1000;
        if (const EnemyBullet* threat = nearest_threat()) {
            way = threat->x + 2 < ship + 18 ? 1 : -1;
            if ((way > 0 && ship >= 663) || (way < 0 && ship <= 0)) {
                way = -way;
            }
        } else if (!s.enemies.empty()) {
            const auto aim = [&](const Enemy& enemy) {
                const int flight_ms = (s.player.y - 10 - enemy.y) / 5 * 33 / 2;
                return enemy.x + enemy.x_change * (flight_ms / (s.enemy_movement_delay + 9));
            };
            const Enemy& target = *std::min_element(
                s.enemies.begin(), s.enemies.end(), [&](const Enemy& left, const Enemy& right) {
                    return std::abs(aim(left) - ship) < std::abs(aim(right) - ship);
                });
            off = aim(target) - ship;
            way = off < -6 ? -1 : off > 6 ? 1 : 0;
        }
        steer(way);
        if (held_space_) {
            release(Key::space, held_space_);
        } else if (std::abs(off) <= 12 || one_in(20)) {
            press(Key::space, held_space_);
        }
    }

    // The enemy shot that will land on the ship soonest, if one is close above it.
    const EnemyBullet* nearest_threat() {
        const GameState& s = state();
        const EnemyBullet* nearest = nullptr;
        for (const EnemyBullet& shot : s.enemy_bullets) {
            const bool above = shot.y > s.player.y - 170 && shot.y < s.player.y + 24;
            const bool in_line = shot.x > s.player.x - 10 && shot.x < s.player.x + 42;
            if (above && in_line && (nearest == nullptr || shot.y > nearest->y)) {
                nearest = &shot;
            }
        }
        return nearest;
    }

    // Holds A for way -1, D for way 1, neither for 0, as a player's fingers would.
    void steer(int way) {
        const int moving = state().player.x_change;
        if (way < 0) {
            if (held_d_) {
                release(Key::d, held_d_);
            }
            if (!held_a_ || moving >= 0) {
                press(Key::a, held_a_);
            }
        } else if (way > 0) {
            if (held_a_) {
                release(Key::a, held_a_);
            }
            if (!held_d_ || moving <= 0) {
                press(Key::d, held_d_);
            }
        } else if (held_a_ || held_d_) {
            held_a_ ? release(Key::a, held_a_) : release(Key::d, held_d_);
        }
    }

    void count(const Before& before) {
        const GameState& s = state();
        tally_.games_started += !before.game_started && s.game_started;
        tally_.games_ended += !before.game_over && s.gameOver;
        tally_.restarts += before.game_started && !s.game_started;
        tally_.levels_gained += s.level - before.level;
        tally_.highest_level = std::max(tally_.highest_level, s.level);
        if (before.game_started && !before.game_over && s.level == before.level &&
            s.enemies.size() < before.enemies) {
            tally_.enemies_destroyed += static_cast<int>(before.enemies - s.enemies.size());
        }
        if (before.game_started && s.game_started) {
            tally_.lives_lost += std::max(0, before.lives - s.player_health.lives);
        }
        tally_.mystery_flights += !before.spaceship_spawned && s.spaceship_spawned;
        tally_.shots_fired +=
            static_cast<int>(std::count(game_.sounds.begin(), game_.sounds.end(), "shoot.wav"));
        // A pass of play ends by keeping the record file up to date.
        if (before.game_started && !before.game_over) {
            played_ = true;
            tally_.best_counter = std::max(tally_.best_counter, s.score_value);
        }
    }

    std::string broken_rule() {
        const GameState& s = state();
        std::ostringstream why;
        if (s.player.x < 0 || s.player.x > 663) {
            why << "ship x " << s.player.x << " outside 0..663";
        } else if (s.player_health.lives < 0 || s.player_health.lives > 3) {
            why << "lives " << s.player_health.lives << " outside 0..3";
        } else if (s.enemy_bullets.size() > static_cast<std::size_t>(s.bullet_cap)) {
            why << s.enemy_bullets.size() << " enemy shots over the cap " << s.bullet_cap;
        } else if (std::any_of(s.enemy_bullets.begin(), s.enemy_bullets.end(),
                               [](const EnemyBullet& shot) { return shot.state != fire_state; })) {
            why << "an enemy shot in play is not in state fire";
        } else if (s.spaceship.state == cannot_spawn) {
            why << "the mystery ship ends a pass in state cannot_spawn";
        } else if (s.game_started && s.score_value < GameState::score_start) {
            why << "score counter " << s.score_value << " below its start during a game";
        } else if (s.game_started && !s.gameOver &&
                   std::any_of(s.enemies.begin(), s.enemies.end(),
                               [](const Enemy& enemy) { return enemy.y > 525; })) {
            why << "an enemy below y 525 while play goes on";
        } else if (played_) {
            const std::string text = game_.dir.read("highscore.json");
            const auto record = written_record(text);
            if (!record) {
                why << "record file holds '" << text << "'";
            } else if (*record < tally_.best_counter) {
                why << "record " << *record << " below the best counter " << tally_.best_counter;
            }
        } else if (game_.dir.exists("highscore.json")) {
            why << "a record file before any pass of play";
        }
        return why.str();
    }

    std::mt19937 chance_;
    std::mt19937 input_;
    ScriptedGame game_;
    Tally tally_;
    bool played_ = false;
    bool hunting_ = true;
    bool held_a_ = false;
    bool held_d_ = false;
    bool held_space_ = false;
};

// Runs a whole soak: every pass checked, the state hash taken every 10,000 passes and at the end.
std::vector<std::uint64_t> soak(std::uint32_t seed, int passes, Tally& tally) {
    SoakRun run(seed);
    std::vector<std::uint64_t> hashes;
    for (int i = 1; i <= passes; ++i) {
        const std::string broken = run.pass();
        if (!broken.empty()) {
            ADD_FAILURE() << "pass " << i << ": " << broken << "\n" << describe_state(run.state());
            break;
        }
        if (i % 10'000 == 0 || i == passes) {
            hashes.push_back(state_hash(run.state()));
        }
    }
    EXPECT_TRUE(run.state().running) << "no quit request was sent";
    tally = run.tally();
    return hashes;
}

TEST(Soak, LongRandomPlayKeepsEveryRuleAndRepeatsExactly) {
    const int passes = soak_passes();
    constexpr std::uint32_t seed = 20240611;

    Tally first;
    const auto first_hashes = soak(seed, passes, first);
    std::cout << "[ soak     ] " << passes << " passes: " << first << std::endl;
    if (::testing::Test::HasFailure()) {
        return;
    }

    // The run must really have gone through what it is meant to check.
    if (passes >= 100'000) {
        EXPECT_GE(first.games_ended, 20);
        EXPECT_GE(first.restarts, 20);
        EXPECT_GE(first.levels_gained, 3);
        EXPECT_GE(first.mystery_flights, 5);
        EXPECT_GT(first.lives_lost, 0);
    }

    Tally second;
    const auto second_hashes = soak(seed, passes, second);
    EXPECT_EQ(first_hashes, second_hashes) << "the same seed gave a different game";
}

}  // namespace
}  // namespace vexilor
