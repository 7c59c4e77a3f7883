#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexilor::bench {

// The spread of a set of samples, in the samples' own unit.
struct Spread {
    std::size_t count = 0;
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Sorts a copy of the samples and reads the spread off it; percentiles by nearest rank.
Spread spread_of(std::vector<double> samples);

// Seconds of processor time used so far by the whole process, all threads, user and system.
double process_cpu_seconds();
// Seconds of processor time used so far by the calling thread.
double thread_cpu_seconds();
// Seconds on a steady clock from an arbitrary start.
double wall_seconds();

// The process's resident memory in KiB, as /proc/self/status tells it (VmRSS).
long resident_kib();

// KiB the C heap has handed out and not had back (mallinfo2: arena and mmapped blocks in use).
long heap_in_use_kib();
// Gives the C heap's free pages back to the system (malloc_trim), so that the resident size
// counts what is in use rather than what the allocator keeps for later.
void release_free_heap();

// The processor's model name from /proc/cpuinfo, and the number of processors online.
std::string cpu_model();
long processors_online();

// A line naming the machine, its load average and the video and audio drivers the figures
// come from.
void print_machine_line();

}  // namespace vexilor::bench
