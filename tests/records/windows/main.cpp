// The Windows record tests' program. Started with one of the copy modes below, it is instead
// another copy of the game keeping the record in its working folder, for the tests that need a
// second real process:
//
//   --record-copy=FROM,TO  plays passes with the score counter rising from FROM to TO, reading
//                          the record in each and writing it when the counter passes it, as the
//                          play step does; then goes on passing at TO until the record holds at
//                          least TO (a failed write is tried again in the next pass)
//   --hold-lock=MS         takes the record's lock for writing, prints "held", and keeps it MS ms

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "records/highscore.hpp"
#include "records/windows/record_lock.hpp"

namespace {

int play_passes(std::int64_t from, std::int64_t to) {
    for (std::int64_t score = from; score <= to; ++score) {
        if (score > vexilor::loading_highscore()) {
            vexilor::save_high_score(score);
        }
    }
    for (int pass = 0; pass < 10'000 && vexilor::loading_highscore() < to; ++pass) {
        vexilor::save_high_score(to);
        Sleep(1);
    }
    return vexilor::loading_highscore() >= to ? 0 : 3;
}

int hold_lock(unsigned long ms) {
    const vexilor::RecordLock lock(L"highscore.json", vexilor::RecordLock::Kind::exclusive);
    if (lock.outcome() != vexilor::RecordLock::Outcome::held) {
        return 4;
    }
    std::cout << "held" << std::endl;
    Sleep(ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines end in a line feed alone, as ctest reads the list of tests.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 2) {
        const std::string mode = argv[1];
        long long from = 0;
        long long to = 0;
        unsigned long ms = 0;
        if (std::sscanf(mode.c_str(), "--record-copy=%lld,%lld", &from, &to) == 2) {
            return play_passes(from, to);
        }
        if (std::sscanf(mode.c_str(), "--hold-lock=%lu", &ms) == 1) {
            return hold_lock(ms);
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
