// Memory: the resident size of the game after start-up and as it plays 100,000 scripted frames
// with random input and random draws, games ending and starting again. Every picture, text
// image, sound chunk and music stream the frames make must be freed again. Each figure is taken
// once the sounds still playing have ended.
//
//   vexilor_memory_bench [frames] [seed]     (100000 frames, seed 1 by default)

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <random>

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

int run(long frames, unsigned seed) {
    ScriptedGame game;
    RandomPlayer player(seed);
    game.media.script_random([&](int low, int high) { return player.draw(low, high); });
    game.pass();
    const long start_kib = resident_kib();

    print_machine_line();
    std::printf("renderer: %s; %ld frames, 17 ms apart, seed %u\n", renderer_in_use().c_str(),
                frames, seed);
    std::printf("%10s %12s %14s %7s %7s %7s\n", "frames", "VmRSS KiB", "since start", "games",
                "level", "sounds");
    std::printf("%10d %12ld %14ld %7d %7d %7zu\n", 0, start_kib, 0L, 0, game.state().level,
                game.media.sounds_held());

    int games = 0;
    bool was_playing = false;
    long sounds_started = 0;
    long peak_kib = start_kib;
    long tenth_kib = start_kib;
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
        if (frame % report_every == 0) {
            let_sounds_end(game);
            const long kib = resident_kib();
            peak_kib = std::max(peak_kib, kib);
            if (frame == report_every) {
                tenth_kib = kib;
            }
            std::printf("%10ld %12ld %+14ld %7d %7d %7zu\n", frame, kib, kib - start_kib, games,
                        state.level, game.media.sounds_held());
        }
    }
    let_sounds_end(game);
    const long end_kib = resident_kib();
    std::printf(
        "%d games, %ld sounds started; growth after start-up %+ld KiB, after the first "
        "tenth %+ld KiB, peak %+ld KiB\n",
        games, sounds_started, end_kib - start_kib, end_kib - tenth_kib, peak_kib - start_kib);
    std::printf("target (no growth beyond 1 MiB after start-up): %s\n",
                end_kib - start_kib <= 1024 ? "met" : "NOT met");
    return 0;
}

}  // namespace
}  // namespace vexilor::bench

int main(int argc, char** argv) {
    vexilor::bench::default_to_dummy_drivers();
    const long frames = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    if (frames < 1) {
        std::fprintf(stderr, "usage: %s [frames] [seed]\n", argv[0]);
        return 2;
    }
    return vexilor::bench::run(frames, seed);
}
