// What one frame costs on SDL's software renderer: a frame of play with the full wave and enemy
// shots in flight, a start-screen frame and a game-over frame, each the real pass of the frame
// loop with only the clock, the random draws and the input scripted; then the parts a frame is
// made of, to see where the time goes. The frame of play is timed also with the window resized
// to other sizes than the picture's, and with a game controller plugged in, its stick moving.
//
// Each frame benchmark reports Google Benchmark's mean time per pass and, as counters, the
// median and 99th percentile of the single passes in microseconds. The scripted clock stands
// still, so the formation does not step (a step is a few additions for each enemy).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/figures.hpp"
#include "common/window_facts.hpp"
#include "records/highscore.hpp"
#include "rules/game_reset.hpp"
#include "rules/play_step.hpp"
#include "screens/text.hpp"
#include "shell/frame_loop.hpp"
#include "support/scripted_game.hpp"
#include "support/virtual_controller.hpp"

namespace vexilor::bench {
namespace {

using testing::ScriptedGame;
using Clock = std::chrono::steady_clock;

// Runs one pass per iteration and reports the spread of the single passes. before_pass runs
// outside the timing.
template <typename BeforePass>
void time_passes(benchmark::State& bench, ScriptedGame& game, BeforePass before_pass) {
    std::vector<double> samples;
    samples.reserve(1 << 16);
    for (auto _ : bench) {
        before_pass();
        const auto start = Clock::now();
        run_pass(game.state());
        const auto end = Clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    const Spread spread = spread_of(std::move(samples));
    bench.counters["median_us"] = spread.median;
    bench.counters["p99_us"] = spread.p99;
}

// Tops the enemy shots up to `count`, falling down the left half of the field away from the
// player's ship. A first fill spreads them over the field's height, as if fired a few frames
// apart; later ones replace shots that left at the bottom and start under the wave.
void add_shots(GameState& state, std::size_t count) {
    const bool first_fill = state.enemy_bullets.empty();
    for (std::size_t i = state.enemy_bullets.size(); i < count; ++i) {
        EnemyBullet shot(state.media);
        const int column = static_cast<int>(i % 5);
        const int bottom_row_y = GameState::enemy_start_y + 4 * GameState::enemy_spacing_y;
        const int drop = first_fill ? static_cast<int>(i) * (EnemyBullet::bottom - bottom_row_y) /
                                          static_cast<int>(count)
                                    : 0;
        shot.fire(GameState::enemy_start_x + column * GameState::enemy_spacing_x,
                  bottom_row_y + drop);
        state.enemy_bullets.push_back(std::move(shot));
    }
}

// Keeps `count` enemy shots in flight during a timed loop, topping them up outside the timing.
void keep_shots_in_flight(benchmark::State& bench, GameState& state, std::size_t count) {
    if (state.enemy_bullets.size() < count) {
        bench.PauseTiming();
        add_shots(state, count);
        bench.ResumeTiming();
    }
}

// A game just started: the full wave of 50, the record already written by the first frame.
void start_playing(ScriptedGame& game) {
    game.start_game();
    game.pass();
}

void BM_FramePlay(benchmark::State& bench) {
    ScriptedGame game;
    start_playing(game);
    const auto shots = static_cast<std::size_t>(bench.range(0));
    time_passes(bench, game, [&] { keep_shots_in_flight(bench, game.state(), shots); });
    bench.counters["enemies"] = static_cast<double>(game.state().enemies.size());
}
BENCHMARK(BM_FramePlay)
    ->ArgName("enemy_shots")
    ->Arg(0)
    ->Arg(5)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same frame of play with the window at another size (width, height) than the picture's, as
// a player who resizes, maximises or fills the screen with it has it: the frame is drawn
// offscreen and scaled into the window.
void BM_FramePlayResized(benchmark::State& bench) {
    ScriptedGame game;
    if (!resize_window(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)))) {
        bench.SkipWithError("the window did not take the size");
        return;
    }
    start_playing(game);
    time_passes(bench, game, [&] { keep_shots_in_flight(bench, game.state(), 5); });
}
BENCHMARK(BM_FramePlayResized)
    ->ArgNames({"width", "height"})
    ->Args({1920, 1080})
    ->Args({1454, 1308})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The frame of play with one game controller plugged in (SDL's virtual controller) and its left
// stick moving to a new place before every pass, beside the same with none: every pass then
// reads the stick's motion, and now and then the ship turns. The shot rests, the enemies hold
// their fire.
void BM_FramePlayWithController(benchmark::State& bench) {
    ScriptedGame game;
    std::optional<testing::VirtualController> pad;
    if (bench.range(0) == 1) {
        pad.emplace();
    }
    start_playing(game);
    int pass = 0;
    int direction = 0;
    long turns = 0;
    time_passes(bench, game, [&] {
        const int now_going = game.state().player.x_change;
        turns += now_going != direction ? 1 : 0;
        direction = now_going;
        if (pad) {
            // Once across and back every 120 passes (two seconds at 60 frames a second).
            pad->stick(std::sin(++pass * 3.14159265358979 / 60.0));
        }
    });
    // Changes of the ship's direction the stick made: four every 120 passes.
    bench.counters["ship_turns"] = static_cast<double>(turns);
}
BENCHMARK(BM_FramePlayWithController)
    ->ArgName("controllers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_FrameStartScreen(benchmark::State& bench) {
    ScriptedGame game;
    time_passes(bench, game, [] {});
}
BENCHMARK(BM_FrameStartScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameGameOver(benchmark::State& bench) {
    ScriptedGame game;
    start_playing(game);
    add_shots(game.state(), 5);
    game.state().gameOver = true;
    time_passes(bench, game, [] {});
}
BENCHMARK(BM_FrameGameOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The parts of a frame.

void BM_FillAndPresent(benchmark::State& bench) {
    ScriptedGame game;
    for (auto _ : bench) {
        game.media.fill_screen(black);
        game.media.present_frame();
    }
}
BENCHMARK(BM_FillAndPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DrawField(benchmark::State& bench) {
    ScriptedGame game;
    start_playing(game);
    for (auto _ : bench) {
        draw_field(game.state());
    }
}
BENCHMARK(BM_DrawField)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlayStep(benchmark::State& bench) {
    ScriptedGame game;
    start_playing(game);
    for (auto _ : bench) {
        play_step(game.state());
    }
}
BENCHMARK(BM_PlayStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DrawScoreText(benchmark::State& bench) {
    ScriptedGame game;
    for (auto _ : bench) {
        score(game.state(), 10, 0);
    }
}
BENCHMARK(BM_DrawScoreText)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadRecord(benchmark::State& bench) {
    ScriptedGame game(0, R"({"high_score": 12345})");
    for (auto _ : bench) {
        benchmark::DoNotOptimize(loading_highscore(game.state().HIGHSCORE_FILE));
    }
}
BENCHMARK(BM_ReadRecord)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LoadEnemyPicture(benchmark::State& bench) {
    ScriptedGame game;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(game.media.load_image("greendude.png"));
    }
}
BENCHMARK(BM_LoadEnemyPicture)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The game reset of a start or restart click: the ship, shot and lives, and 50 enemies, each
// loading its picture.
void BM_ResetGame(benchmark::State& bench) {
    ScriptedGame game;
    for (auto _ : bench) {
        reset_game(game.state());
    }
}
BENCHMARK(BM_ResetGame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace vexilor::bench

int main(int argc, char** argv) {
    vexilor::bench::default_to_dummy_drivers();
    // No window of the dummy driver or of a bare Xvfb has the focus, and SDL passes a
    // controller's presses on only to a program with a focused window unless told otherwise.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    {
        vexilor::testing::ScriptedGame probe;
        benchmark::AddCustomContext("renderer", vexilor::bench::renderer_in_use());
    }
    benchmark::AddCustomContext("cpu_model", vexilor::bench::cpu_model());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
