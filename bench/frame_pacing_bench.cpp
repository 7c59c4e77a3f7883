// Frame pacing: the game's own hold_frame_rate(60) against the two whole-millisecond waits most
// small games use, each after the same real frame of play (a full wave, the record read each
// frame) in one run on one window.
//
//   vexilor_frame_pacing_bench [passes]     (1200 passes a method by default)

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/bench_start.hpp"
#include "common/figures.hpp"
#include "common/window_facts.hpp"
#include "shell/frame_loop.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"

namespace vexilor::bench {
namespace {

constexpr double period_ms = 1000.0 / 60.0;

struct Method {
    const char* name;
    // Called once before the first pass, then after each pass's work.
    std::function<void()> start;
    std::function<void()> wait;
};

struct Result {
    Spread deviation_ms;
    double mean_interval_ms = 0;
    double wait_cpu_share = 0;     // of one core, over the run's wall time
    double process_cpu_share = 0;  // all threads, of one core
    double work_ms = 0;            // mean work of a pass
    double work_max_ms = 0;        // the longest work of a pass
};

Result pace(GameState& state, const Method& method, int passes) {
    method.start();
    run_frame(state);
    method.wait();
    std::vector<double> deviations;
    deviations.reserve(static_cast<std::size_t>(passes));
    double wait_cpu = 0;
    double work = 0;
    double work_max = 0;
    const double process_cpu_start = process_cpu_seconds();
    const double first = wall_seconds();
    double previous = first;
    for (int pass = 0; pass < passes; ++pass) {
        const double work_start = wall_seconds();
        run_frame(state);
        const double this_work = wall_seconds() - work_start;
        work += this_work;
        work_max = std::max(work_max, this_work);
        const double cpu_before = thread_cpu_seconds();
        method.wait();
        wait_cpu += thread_cpu_seconds() - cpu_before;
        const double now = wall_seconds();
        deviations.push_back(std::fabs((now - previous) * 1000.0 - period_ms));
        previous = now;
    }
    const double wall = previous - first;
    Result result;
    result.deviation_ms = spread_of(std::move(deviations));
    result.mean_interval_ms = wall * 1000.0 / passes;
    result.wait_cpu_share = wait_cpu / wall;
    result.process_cpu_share = (process_cpu_seconds() - process_cpu_start) / wall;
    result.work_ms = work * 1000.0 / passes;
    result.work_max_ms = work_max * 1000.0;
    return result;
}

int run(int passes) {
    testing::GameDir dir;
    MediaServices media(window_caption, picture_width, picture_height);
    // No enemy fires and the mystery ship stays home, so every pass does the same work.
    media.script_random([](int, int high) { return high; });
    GameState state(media);
    const Rect& button = state.start_button.rect;
    media.queue_input(
        InputEvent::mouse_press(button.left + button.width / 2, button.top + button.height / 2));
    run_frame(state);
    if (!state.game_started) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }

    print_machine_line();
    std::printf("renderer: %s; %d passes a method, a frame of play with the full wave\n",
                renderer_in_use().c_str(), passes);

    Uint32 start_ms = 0;
    long frame = 0;
    const std::vector<Method> methods = {
        {"hold_frame_rate(60)", [] {}, [&] { media.hold_frame_rate(state.clock, 60); }},
        {"SDL_Delay(1000/60) after the work", [] {}, [] { SDL_Delay(1000 / 60); }},
        {"SDL_Delay to next whole-ms deadline",
         [&] {
             start_ms = SDL_GetTicks();
             frame = 0;
         },
         [&] {
             ++frame;
             const auto due = start_ms + static_cast<Uint32>(frame * 1000 / 60);
             const Uint32 now = SDL_GetTicks();
             if (due > now) {
                 SDL_Delay(due - now);
             }
         }},
    };

    std::printf("%-36s %10s %9s %9s %9s %9s %9s %9s %9s %9s\n", "method", "mean ms", "off %",
                "dev p50", "dev p99", "dev max", "wait CPU", "proc CPU", "work ms", "work max");
    bool met = true;
    for (const Method& method : methods) {
        const Result r = pace(state, method, passes);
        const double off = (r.mean_interval_ms - period_ms) / period_ms * 100.0;
        std::printf("%-36s %10.4f %+9.3f %9.3f %9.3f %9.3f %8.2f%% %8.2f%% %9.3f %9.3f\n",
                    method.name, r.mean_interval_ms, off, r.deviation_ms.median, r.deviation_ms.p99,
                    r.deviation_ms.max, r.wait_cpu_share * 100.0, r.process_cpu_share * 100.0,
                    r.work_ms, r.work_max_ms);
        if (&method == &methods.front()) {
            met = std::fabs(off) < 0.1 && r.deviation_ms.p99 < 1.0 && r.wait_cpu_share < 0.05;
        }
    }
    print_machine_line();
    std::printf(
        "hold_frame_rate(60) targets (mean within 0.1%%, p99 deviation under 1 ms, "
        "waiting under 5%% of a core): %s\n",
        met ? "met" : "NOT met");
    return 0;
}

}  // namespace
}  // namespace vexilor::bench

int main(int argc, char** argv) {
    const auto passes = vexilor::bench::start_counting(argc, argv, 1200, 2, "[passes, at least 2]");
    if (!passes) {
        return 2;
    }
    return vexilor::bench::run(static_cast<int>(*passes));
}
