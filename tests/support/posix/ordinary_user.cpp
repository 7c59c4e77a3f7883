#include "support/posix/ordinary_user.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

namespace vexilor::testing {

namespace {

// Exit statuses of a child that could not become the ordinary user, or whose work threw.
constexpr int could_not_drop = 121;
constexpr int work_threw = 122;

OrdinaryUser look_up_nobody() {
    const passwd* user = getpwnam("nobody");
    if (user == nullptr) {
        throw std::runtime_error("there is no user \"nobody\" to run permission cases as");
    }
    const group* nogroup = getgrnam("nogroup");
    // Not every system has a group called nogroup, so nobody's own primary group stands in for it.
    return {user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

// In the child: gives up root for good, supplementary groups first, the user last.
bool drop_to(const OrdinaryUser& user) {
    // Changing groups needs root, so it has to come before the user changes. The closing setuid(0)
    // must fail: if it succeeded, root could still be regained and the drop counts as failed.
    return setgroups(1, &user.gid) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0 && setuid(0) != 0;
}

}  // namespace

bool running_as_root() {
    return geteuid() == 0;
}

OrdinaryUser ordinary_user() {
    if (running_as_root()) {
        static const OrdinaryUser nobody = look_up_nobody();
        return nobody;
    }
    return {geteuid(), getegid()};
}

bool ChildRun::ended_normally() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ChildRun::how_it_ended() const {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case could_not_drop:
                return "the child could not become the ordinary user";
            case work_threw:
                return "the child's work threw";
            default:
                return "exit status " + std::to_string(WEXITSTATUS(status));
        }
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

StartedChild start_child(const std::function<void()>& work, unsigned int seconds, RunAs run_as) {
    const bool drop = run_as == RunAs::ordinary_user;
    // The user is looked up before the fork, so a missing nobody throws in the parent, where the
    // test can report it.
    const OrdinaryUser user = drop ? ordinary_user() : OrdinaryUser{geteuid(), getegid()};
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        throw std::runtime_error("cannot make a pipe for the child's output");
    }
    // Text still buffered at the fork would be copied into the child and come out a second time
    // through the pipe.
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        alarm(seconds);
        close(ends[0]);
        if (dup2(ends[1], STDOUT_FILENO) < 0) {
            _exit(could_not_drop);
        }
        close(ends[1]);
        if (drop && running_as_root() && !drop_to(user)) {
            _exit(could_not_drop);
        }
        int status = 0;
        // An exception must not leave this block, or the child would carry on as a second copy of
        // the test program.
        try {
            work();
        } catch (...) {
            status = work_threw;
        }
        std::cout.flush();
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent, which is
        // why the output is flushed by hand first.
        _exit(status);
    }
    // While the parent held a writing end too, read in finish would not see the end of the output.
    close(ends[1]);
    return {child, ends[0]};
}

ChildRun finish(StartedChild child) {
    ChildRun run;
    std::array<char, 256> buffer{};
    // The pipe is emptied before the wait, since a child blocked on a full pipe would not end. A
    // read broken off by a signal is tried again.
    while (true) {
        const ssize_t got = read(child.output, buffer.data(), buffer.size());
        if (got > 0) {
            run.output.append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(child.output);
    while (waitpid(child.pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

void become_ordinary_user() {
    if (running_as_root() && !drop_to(ordinary_user())) {
        throw std::runtime_error("cannot become the ordinary user");
    }
}

ChildRun run_in_child(const std::function<void()>& work, unsigned int seconds) {
    return finish(start_child(work, seconds, RunAs::tester));
}

ChildRun run_as_ordinary_user(const std::function<void()>& work, unsigned int seconds) {
    return finish(start_child(work, seconds, RunAs::ordinary_user));
}

}  // namespace vexilor::testing
