/*
 * Reads clocks, heap and /proc for the benchmarks and sums up their samples. The clock functions
 * share seconds_on, and the /proc fields go through proc_field. No reading is kept between calls,
 * so a caller takes one before and one after and subtracts.
 */
#include "common/figures.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <numeric>

namespace vexilor::bench {

namespace {

double seconds_on(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The value after "name:" on the first line of a /proc file that starts with it.
std::string proc_field(const char* file, const std::string& name) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // A prefix match: the first line that begins with `name` and holds a colon wins, so a
        // short name can match a longer field.
        if (line.rfind(name, 0) == 0) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            // Skips the padding but keeps the unit: "VmRSS:   5120 kB" gives "5120 kB".
            const auto start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

}  // namespace

Spread spread_of(std::vector<double> samples) {
    Spread result;
    result.count = samples.size();
    // Without samples the figures stay 0; going on would divide by zero and read the back of an
    // empty vector.
    if (samples.empty()) {
        return result;
    }
    std::sort(samples.begin(), samples.end());
    // Nearest rank, counted from 0: of 20 sorted samples the median is index ceil(10) - 1 = 9 and
    // p99 is index ceil(19.8) - 1 = 19, the largest.
    const auto rank = [&](double fraction) {
        const auto index = static_cast<std::size_t>(
            std::ceil(fraction * static_cast<double>(samples.size())) - 1.0);
        return samples[std::min(index, samples.size() - 1)];
    };
    result.mean =
        std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    result.median = rank(0.5);
    result.p99 = rank(0.99);
    result.max = samples.back();
    return result;
}

double process_cpu_seconds() {
    return seconds_on(CLOCK_PROCESS_CPUTIME_ID);
}

double thread_cpu_seconds() {
    return seconds_on(CLOCK_THREAD_CPUTIME_ID);
}

double wall_seconds() {
    return seconds_on(CLOCK_MONOTONIC);
}

long resident_kib() {
    // atol stops at the unit after the digits; a missing field reads as 0.
    return std::atol(proc_field("/proc/self/status", "VmRSS").c_str());
}

long heap_in_use_kib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

void release_free_heap() {
    malloc_trim(0);
}

std::string cpu_model() {
    return proc_field("/proc/cpuinfo", "model name");
}

long processors_online() {
    return sysconf(_SC_NPROCESSORS_ONLN);
}

void print_machine_line() {
    const char* video = std::getenv("SDL_VIDEODRIVER");
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    // Fourteen characters hold the three load averages while each is below ten, as in "0.52 0.58
    // 0.59".
    std::printf("machine: %ld processors, %s; load average %s; video driver %s, audio driver %s\n",
                processors_online(), cpu_model().c_str(), load.substr(0, 14).c_str(),
                video != nullptr ? video : "(default)", audio != nullptr ? audio : "(default)");
}

}  // namespace vexilor::bench
