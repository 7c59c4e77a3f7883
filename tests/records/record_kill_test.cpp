// A game killed outright (SIGKILL) while it raises the record leaves a whole record behind: the
// very frame pass of the program, in a child process that passes the record in every frame and
// is killed at random moments, many times over on the same record file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "support/game_dir.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::written_record;

TEST(RecordUnderSigkill, IsAlwaysWholeAndNeverFallsBack) {
    ScriptedGame game(0, std::string(R"({"high_score": 3})"));
    game.start_game();
    std::int64_t previous = 3;
    std::mt19937 chance(20261216);  // the same moments on every run
    std::uniform_int_distribution<int> lifetime_us(500, 25'000);
    int rounds_with_writes = 0;
    // Rounds until 100 of them have written, within a bound on time (a sanitizer build is slow).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    for (int round = 0; rounds_with_writes < 100 && std::chrono::steady_clock::now() < deadline;
         ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every frame of the child passes the record it reads, so every frame writes.
        game.state().score_value = previous + 1;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(30);  // never outlives a test that has stopped waiting for it
            while (true) {
                game.state().score_value += 7;
                game.pass();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(lifetime_us(chance)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the game ended before it was killed, status " << status;

        const std::string text = game.dir.read("highscore.json");
        const std::optional<std::int64_t> record = written_record(text);
        ASSERT_TRUE(record.has_value()) << "the record file holds: \"" << text << "\"";
        ASSERT_GE(*record, previous) << "the record went back";
        if (*record > previous) {
            ++rounds_with_writes;
        }
        previous = *record;
    }
    // A round that wrote nothing tests nothing.
    EXPECT_GE(rounds_with_writes, 20);
}

}  // namespace
}  // namespace vexilor
