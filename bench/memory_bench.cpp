// Memory: the resident size of the game after start-up and as it plays 100,000 scripted frames
// with random input and random draws, games ending and starting again. Every picture, text
// image, sound chunk and music stream the frames make must be freed again. Each figure is taken
// once the sounds still playing have ended, and is given three ways: the resident size as the
// game left it, the same once the C heap has given its free pages back to the system (what the
// allocator keeps for later is not a leak), and the C heap in use.
//
//   vexilor_memory_bench [frames] [seed]     (100000 frames, seed 1 by default)

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "common/bench_start.hpp"
#include "common/figures.hpp"
#include "common/window_facts.hpp"
#include "support/scripted_game.hpp"

namespace vexilor::bench {
namespace {

using testing::ScriptedGame;

// A restless player: keys pressed and released at random, and a click on the button in force
// now and then.
class RandomPlayer {
  public:
    explicit RandomPlayer(unsigned seed) : rng_(seed) {}

    void act(ScriptedGame& game) {
        GameState& state = game.state();
        if (!state.game_started || state.gameOver) {
            if (chance(30)) {
                const Rect& r =
                    state.game_started ? state.restart_button.rect : state.start_button.rect;
                game.click(r.left + pick(0, r.width - 1), r.top + pick(0, r.height - 1));
            }
            return;
        }
        constexpr Key keys[] = {Key::a, Key::d, Key::space};
        if (chance(8)) {
            game.press(keys[pick(0, 2)]);
        }
        if (chance(8)) {
            game.release(keys[pick(0, 2)]);
        }
    }

    int draw(int low, int high) { return pick(low, high); }

  private:
    bool chance(int one_in) { return pick(1, one_in) == 1; }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    std::mt19937 rng_;
};

// Sound effects play in real time on their channels while scripted frames run many times faster,
// so a burst of frames leaves up to a channel's worth of chunks playing. Memory is compared with
// them all finished and freed: waits (up to five seconds) for the last of them to end.
void let_sounds_end(ScriptedGame& game) {
    const double give_up = wall_seconds() + 5.0;
    while (game.media.sounds_held() > 0 && wall_seconds() < give_up) {
        SDL_Delay(10);
        // Taking the events frees the chunks that have finished; none are pending here.
        game.media.poll_events();
    }
}

// Resident sizes at one moment, once the sounds still playing have ended.
struct Sample {
    long resident = 0;  // VmRSS as the game left it
    long trimmed = 0;   // VmRSS once the C heap has given its free pages back
    long heap = 0;      // C heap in use
};

Sample sample(ScriptedGame& game) {
    let_sounds_end(game);
    Sample s;
    s.resident = resident_kib();
    s.heap = heap_in_use_kib();
    release_free_heap();
    s.trimmed = resident_kib();
    return s;
}

int run(long frames, unsigned seed) {
    ScriptedGame game;
    RandomPlayer player(seed);
    game.media.script_random([&](int low, int high) { return player.draw(low, high); });
    game.pass();
    const Sample start = sample(game);

    print_machine_line();
    std::printf("renderer: %s; %ld frames, 17 ms apart, seed %u; KiB, and growth since start-up\n",
                renderer_in_use().c_str(), frames, seed);
    std::printf("%10s %10s %8s %10s %8s %10s %8s %6s %6s\n", "frames", "VmRSS", "+", "trimmed", "+",
                "heap", "+", "games", "level");
    const auto print = [&](long frame, const Sample& s, int games, int level) {
        std::printf("%10ld %10ld %+8ld %10ld %+8ld %10ld %+8ld %6d %6d\n", frame, s.resident,
                    s.resident - start.resident, s.trimmed, s.trimmed - start.trimmed, s.heap,
                    s.heap - start.heap, games, level);
    };
    print(0, start, 0, game.state().level);

    int games = 0;
    bool was_playing = false;
    long sounds_started = 0;
    Sample end = start;
    long peak_trimmed = start.trimmed;
    const long report_every = frames >= 10 ? frames / 10 : 1;
    for (long frame = 1; frame <= frames; ++frame) {
        player.act(game);
        game.play(1, 17);
        const GameState& state = game.state();
        const bool playing = state.game_started && !state.gameOver;
        if (playing && !was_playing) {
            ++games;
        }
        was_playing = playing;
        sounds_started += static_cast<long>(game.sounds.size());
        game.sounds.clear();
        if (frame % report_every == 0 || frame == frames) {
            end = sample(game);
            peak_trimmed = std::max(peak_trimmed, end.trimmed);
            print(frame, end, games, state.level);
        }
    }
    std::printf(
        "%d games, %ld sounds started; growth after start-up: VmRSS %+ld KiB, with the free "
        "heap given back %+ld KiB (peak %+ld), heap in use %+ld KiB\n",
        games, sounds_started, end.resident - start.resident, end.trimmed - start.trimmed,
        peak_trimmed - start.trimmed, end.heap - start.heap);
    std::printf("target (no growth beyond 1 MiB after start-up, free heap given back): %s\n",
                end.trimmed - start.trimmed <= 1024 ? "met" : "NOT met");
    return 0;
}

}  // namespace
}  // namespace vexilor::bench

int main(int argc, char** argv) {
    const auto frames = vexilor::bench::start_counting(argc, argv, 100000, 1, "[frames] [seed]");
    if (!frames) {
        return 2;
    }
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    return vexilor::bench::run(*frames, seed);
}
