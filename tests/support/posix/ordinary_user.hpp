#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vexilor::testing {

// Permission bits do not stop root, so a test of what permissions refuse runs the code under test
// as an ordinary user: when the tests run as root, in a child process that has dropped to nobody
// (and nogroup); otherwise in a child process as the user running them.

// The user and group the code under test runs as.
struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};
OrdinaryUser ordinary_user();

// Whether the tests run as root, and can therefore hand files to users other than themselves.
bool running_as_root();

// What a child did: its wait status and everything it wrote to standard output.
struct ChildRun {
    int status = -1;
    std::string output;

    bool ended_normally() const;
    // "exit status 0", "killed by signal 14" and the like, for failure messages.
    std::string how_it_ended() const;
};

// Runs work in a forked child as the user running the tests, with its standard output caught
// through a pipe. The child ends with _exit once work returns (or throws), and is ended by
// SIGALRM if it takes longer than seconds. Checks belong in the parent.
ChildRun run_in_child(const std::function<void()>& work, unsigned int seconds = 10);

// The same, with the child the ordinary user: when the tests run as root it drops to nobody
// before work runs (and ends with an exit status of its own if it cannot).
ChildRun run_as_ordinary_user(const std::function<void()>& work, unsigned int seconds = 10);

// A child started by start_child and not yet waited for, for work that runs beside other
// processes: its process id and the reading end of the pipe that catches its standard output.
struct StartedChild {
    pid_t pid = -1;
    int output = -1;
};
enum class RunAs { tester, ordinary_user };

// Starts work in a forked child as run_in_child or run_as_ordinary_user do, without waiting for
// it. A child that writes more than a pipe holds waits for finish to read it.
StartedChild start_child(const std::function<void()>& work, unsigned int seconds, RunAs run_as);
// Reads everything the child writes until it ends, and waits for it.
ChildRun finish(StartedChild child);

// In a child process that forked itself: gives up root for nobody and nogroup for good when the
// tests run as root, and does nothing otherwise. Throws if it cannot.
void become_ordinary_user();

}  // namespace vexilor::testing
