// Two copies of the game keeping one record at once, each as the ordinary user: they never lower
// each other's record, a reader never sees it half-written, and a copy that stops while it holds
// the folder's lock costs the other one failed write, never a frozen frame. So in an ordinary
// folder, and in folders the player may not list, where a lock file stands for the folder's lock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "records/highscore.hpp"
#include "records/posix/folder_lock.hpp"
#include "records/record_text.hpp"
#include "support/files.hpp"
#include "support/game_dir.hpp"
#include "support/posix/failing_reads.hpp"
#include "support/posix/file_modes.hpp"
#include "support/posix/folder_locks.hpp"
#include "support/posix/link_reads.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/record_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::finish;
using testing::inode_of;
using testing::RecordFolder;
using testing::run_as_ordinary_user;
using testing::RunAs;
using testing::start_child;
using testing::StartedChild;
using testing::WritePath;
using testing::written_record;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool is_error_line(const std::string& line) {
    return line.rfind("Error writing to file: ", 0) == 0 &&
           line.find("highscore.json") != std::string::npos;
}

// What the game prints while it saves value.
std::string printed_by_save(std::int64_t value, const fs::path& record) {
    std::ostringstream printed;
    std::streambuf* const previous = std::cout.rdbuf(printed.rdbuf());
    save_high_score(value, record);
    std::cout.rdbuf(previous);
    return printed.str();
}

// Shared by the processes of a race.
struct Race {
    std::atomic<long> watcher_reads{0};
    std::atomic<bool> writers_done{false};
};
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A T in memory that the processes forked after it all map.
template <typename T>
class Shared {
  public:
    Shared() {
        void* memory =
            mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::runtime_error("cannot map shared memory");
        }
        value_ = new (memory) T;
    }
    ~Shared() { munmap(value_, sizeof(T)); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    T& operator*() const { return *value_; }

  private:
    T* value_;
};
using SharedRace = Shared<Race>;

// Gives a folder the mode mode for a test, and its usual mode back when it ends, so that the test
// (not root, on a developer's machine) may list and remove it. A mode of 0 leaves it as it is.
class FolderMode {
  public:
    FolderMode(fs::path folder, mode_t mode) : folder_(std::move(folder)) {
        struct stat entry {};
        if (stat(folder_.c_str(), &entry) != 0) {
            throw std::runtime_error("cannot look at " + folder_.string());
        }
        usual_ = entry.st_mode & 07777;
        if (mode != 0 && chmod(folder_.c_str(), mode) != 0) {
            throw std::runtime_error("cannot change the mode of " + folder_.string());
        }
    }
    ~FolderMode() { restore(); }
    FolderMode(const FolderMode&) = delete;
    FolderMode& operator=(const FolderMode&) = delete;

    void restore() const { chmod(folder_.c_str(), usual_); }

  private:
    fs::path folder_;
    mode_t usual_ = 0;
};

// What the record's folder holds after the game has written in it: the record and, in a folder the
// player may add to but not list, the lock file that stands for the folder's lock.
std::vector<std::string> entries_after_writes(bool lock_file) {
    if (lock_file) {
        return {".highscore.json.vexilor-lock", "highscore.json"};
    }
    return {"highscore.json"};
}

// Waits, in a writer, until the watcher has read the record again since it had read it `since`
// times, so that it reads all along however the processes are scheduled.
long wait_for_watcher(const Race& race, long since) {
    while (race.watcher_reads.load() <= since) {
        sched_yield();
    }
    return race.watcher_reads.load();
}

// One copy of the game raising the record, value after value. Prints how many writes failed,
// the highest value written without failing, then any other output it saw.
void raise_records(const fs::path& record, std::int64_t first, std::int64_t step, int writes,
                   Race& race) {
    long watcher_reads = wait_for_watcher(race, 0);
    int failed = 0;
    std::int64_t highest_kept = 0;
    std::string unexpected;
    for (int i = 0; i < writes; ++i) {
        const std::int64_t value = first + step * i;
        const std::string printed = printed_by_save(value, record);
        const std::vector<std::string> lines = lines_of(printed);
        if (printed.empty()) {
            highest_kept = std::max(highest_kept, value);
        } else if (lines.size() == 1 && is_error_line(lines[0]) &&
                   printed.find("Resource temporarily unavailable") != std::string::npos) {
            ++failed;  // the other copy held the lock too long
        } else if (unexpected.empty()) {
            unexpected = "writing " + std::to_string(value) + " printed: " + printed;
        }
        if (i % 50 == 49) {
            watcher_reads = wait_for_watcher(race, watcher_reads);
        }
    }
    std::cout << failed << " " << highest_kept << "\n" << unexpected;
}

struct WriterReport {
    int failed = -1;
    std::int64_t highest_kept = -1;
    std::string unexpected;
};

WriterReport report_of(const std::string& output) {
    WriterReport report;
    std::istringstream in(output);
    in >> report.failed >> report.highest_kept;
    in.ignore(1);
    std::getline(in, report.unexpected, '\0');
    return report;
}

// The record file's bytes, read under the folder's shared lock when lock is set (as the game's
// reader takes it), and the inode they were read from.
struct RawRead {
    std::string text;
    ino_t inode = 0;
};

RawRead read_raw(const fs::path& record, bool lock) {
    RawRead raw;
    int folder = -1;
    const int file = open(record.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock) {
        folder = open(record.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // In a folder that may be neither read nor added to, the record itself is locked.
        const int locked = folder >= 0 ? folder : file;
        while (locked >= 0 && flock(locked, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    if (file >= 0) {
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(file, buffer, sizeof buffer)) > 0) {
            raw.text.append(buffer, static_cast<std::size_t>(got));
        }
        struct stat entry {};
        fstat(file, &entry);
        raw.inode = entry.st_ino;
        close(file);
    }
    if (folder >= 0) {
        close(folder);
    }
    return raw;
}

// Reads the record all along, with the game's own reader and as raw bytes, until the writers are
// done and once more. Prints a line starting "! " for each of the first problems seen (a read
// lower than an earlier one, a text not in the written form, a record replaced that was to be
// written in place), then how many times it read and how many records it saw.
void watch(const fs::path& record, bool lock_raw_reads, std::optional<ino_t> kept_inode,
           Race& race) {
    std::int64_t highest = 0;
    std::set<std::int64_t> seen;
    int problems = 0;
    const auto note = [&](const std::string& problem) {
        if (++problems <= 10) {
            std::cout << "! " << problem << "\n";
        }
    };
    bool last = false;
    while (!last) {
        last = race.writers_done.load();
        const std::int64_t loaded = loading_highscore(record);
        if (loaded < highest) {
            note("the game read " + std::to_string(loaded) + " after " + std::to_string(highest));
        }
        highest = std::max(highest, loaded);

        const RawRead raw = read_raw(record, lock_raw_reads);
        const std::optional<std::int64_t> value = written_record(raw.text);
        if (!value) {
            note("the file held \"" + raw.text + "\"");
        } else {
            if (*value < highest) {
                note("the file held " + std::to_string(*value) + " after " +
                     std::to_string(highest));
            }
            highest = std::max(highest, *value);
            seen.insert(*value);
        }
        if (kept_inode && raw.inode != *kept_inode) {
            note("the record was replaced, not written in place");
        }
        race.watcher_reads.fetch_add(1);
        usleep(100);
    }
    std::cout << "read " << race.watcher_reads.load() << " times, " << seen.size() << " records\n";
}

struct CopiesCase {
    const char* name;
    WritePath path;
    // Whether the watcher takes the shared lock to read the raw bytes. A record written in place
    // is whole at every moment only for readers who take it (as the game does); one replaced by a
    // rename is whole for anyone.
    bool lock_raw_reads;
    // The folder's mode, when not the one RecordFolder gives it for the path.
    mode_t folder_mode = 0;
    bool lock_file = false;  // made in it
};

class TwoCopiesRaisingTheRecord : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(TwoCopiesRaisingTheRecord, NeverLowerItAndNeverShowItTorn) {
    const CopiesCase& c = GetParam();
    const RecordFolder folder(c.path, R"({"high_score": 1})");
    const FolderMode mode(folder.path(), c.folder_mode);
    const ino_t inode = inode_of(folder.record());
    const SharedRace race;
    constexpr int writes = 1000;
    constexpr unsigned int seconds = 300;  // a bound for a hang only, room for a sanitizer build

    const std::optional<ino_t> kept_inode =
        c.path == WritePath::in_place ? std::optional<ino_t>(inode) : std::nullopt;
    StartedChild watcher =
        start_child([&] { watch(folder.record(), c.lock_raw_reads, kept_inode, *race); }, seconds,
                    RunAs::ordinary_user);
    // One raises the record by one from a low start, as a game scoring every frame; the other
    // jumps higher, so that the first mostly finds a higher record on the disk.
    StartedChild stepping =
        start_child([&] { raise_records(folder.record(), 2, 1, writes, *race); }, seconds,
                    RunAs::ordinary_user);
    StartedChild jumping = start_child([&] { raise_records(folder.record(), 3, 3, writes, *race); },
                                       seconds, RunAs::ordinary_user);
    const ChildRun stepping_run = finish(stepping);
    const ChildRun jumping_run = finish(jumping);
    (*race).writers_done = true;
    const ChildRun watcher_run = finish(watcher);

    ASSERT_TRUE(stepping_run.ended_normally()) << stepping_run.how_it_ended();
    ASSERT_TRUE(jumping_run.ended_normally()) << jumping_run.how_it_ended();
    ASSERT_TRUE(watcher_run.ended_normally()) << watcher_run.how_it_ended();

    const std::vector<std::string> watched = lines_of(watcher_run.output);
    ASSERT_FALSE(watched.empty());
    for (std::size_t i = 0; i + 1 < watched.size(); ++i) {
        ADD_FAILURE() << "the watcher saw: " << watched[i];
    }
    long reads = 0;
    long records_seen = 0;
    std::sscanf(watched.back().c_str(), "read %ld times, %ld records", &reads, &records_seen);
    EXPECT_GE(records_seen, 2) << "the watcher did not see the record rise: " << watched.back();

    std::int64_t highest_kept = 1;
    for (const ChildRun* run : {&stepping_run, &jumping_run}) {
        const WriterReport report = report_of(run->output);
        EXPECT_EQ(report.unexpected, "");
        // A write may fail while the other copy holds the lock (whether the lock is waited for
        // at all is ALockHeldBriefly's to tell, which a busy machine cannot mislead).
        EXPECT_GE(report.failed, 0);
        highest_kept = std::max(highest_kept, report.highest_kept);
    }
    mode.restore();
    EXPECT_EQ(written_record(folder.record_text()), highest_kept)
        << "the file holds \"" << folder.record_text() << "\"";
    EXPECT_EQ(folder.entries(), entries_after_writes(c.lock_file));
    if (c.path == WritePath::in_place) {
        EXPECT_EQ(inode_of(folder.record()), inode) << "the record was replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothWritePaths, TwoCopiesRaisingTheRecord,
    ::testing::Values(CopiesCase{"renamed", WritePath::renamed, false},
                      CopiesCase{"in_place", WritePath::in_place, true},
                      // Folders the player may enter and add to but not list: the lock file.
                      CopiesCase{"renamed_in_a_folder_0300", WritePath::renamed, false, 0300, true},
                      CopiesCase{"renamed_in_a_folder_0333", WritePath::renamed, false, 0333, true},
                      // One the player may only enter: the record's own lock.
                      CopiesCase{"in_place_in_a_folder_0111", WritePath::in_place, true, 0111}),
    vexilor::testing::row_name);

// A copy of the game stalled in the middle of its write, after it has read the record (lower than
// its own) and before its new record is in place, while another copy writes a higher one: the
// other is kept out until the first is done, and says so with the error line; its next frame's
// write then keeps its record. Nothing another copy kept is lost.
struct Handoff {
    std::atomic<bool> first_stalled{false};
    std::atomic<bool> second_done{false};
};

// Waits until flag is set, or for at most seconds; whether it was set.
bool wait_until(const std::atomic<bool>& flag, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

struct StalledCase {
    const char* name;
    WritePath path;
    mode_t folder_mode;  // 0: the one RecordFolder gives it for the path
    bool lock_file;      // made in it
};

class AWriteStalledAfterReadingTheRecord : public ::testing::TestWithParam<StalledCase> {};

TEST_P(AWriteStalledAfterReadingTheRecord, LosesNoRecordAnotherCopyKept) {
    const StalledCase& c = GetParam();
    const RecordFolder folder(c.path, R"({"high_score": 100})");
    const FolderMode mode(folder.path(), c.folder_mode);
    const Shared<Handoff> handoff;
    Handoff& shared = *handoff;
    const fs::path record = folder.record();

    StartedChild stalled = start_child(
        [&] {
            testing::after_next_read([&] {
                shared.first_stalled = true;
                wait_until(shared.second_done, 20);
            });
            std::cout << printed_by_save(120, record);
        },
        60, RunAs::ordinary_user);
    StartedChild other = start_child(
        [&] {
            if (!wait_until(shared.first_stalled, 40)) {
                std::cout << "the first copy never read the record\n";
            }
            std::cout << printed_by_save(150, record);
            shared.second_done = true;
        },
        60, RunAs::ordinary_user);
    const ChildRun stalled_run = finish(stalled);
    const ChildRun other_run = finish(other);

    ASSERT_TRUE(stalled_run.ended_normally()) << stalled_run.how_it_ended();
    ASSERT_TRUE(other_run.ended_normally()) << other_run.how_it_ended();
    EXPECT_EQ(stalled_run.output, "");
    EXPECT_EQ(other_run.output, "Error writing to file: cannot lock the folder of " +
                                    record.string() + ": Resource temporarily unavailable\n");
    // Had the other copy kept 150 (printing nothing), 150 would have to be here.
    EXPECT_EQ(folder.record_text(),
              other_run.output.empty() ? R"({"high_score": 150})" : R"({"high_score": 120})");

    const ChildRun next_frame = run_as_ordinary_user([&] { save_high_score(150, record); });
    ASSERT_TRUE(next_frame.ended_normally()) << next_frame.how_it_ended();
    EXPECT_EQ(next_frame.output, "");
    EXPECT_EQ(folder.record_text(), R"({"high_score": 150})");
    mode.restore();
    EXPECT_EQ(folder.entries(), entries_after_writes(c.lock_file));
}

INSTANTIATE_TEST_SUITE_P(
    BothWritePaths, AWriteStalledAfterReadingTheRecord,
    ::testing::Values(StalledCase{"renamed", WritePath::renamed, 0, false},
                      StalledCase{"in_place", WritePath::in_place, 0, false},
                      StalledCase{"renamed_in_a_folder_0300", WritePath::renamed, 0300, true},
                      StalledCase{"renamed_in_a_folder_0333", WritePath::renamed, 0333, true},
                      StalledCase{"in_place_in_a_folder_0111", WritePath::in_place, 0111, false}),
    vexilor::testing::row_name);

// A record that another copy has already raised as high or higher is left exactly as it is: the
// same file, text and time of change, with no error line, for nothing failed.
struct HigherOnDiskCase {
    const char* name;
    WritePath path;
    std::string on_disk;
    std::int64_t written;
};

class RecordAlreadyAsHighOnTheDisk : public ::testing::TestWithParam<HigherOnDiskCase> {};

TEST_P(RecordAlreadyAsHighOnTheDisk, IsLeftAloneWithoutAnErrorLine) {
    const HigherOnDiskCase& c = GetParam();
    const RecordFolder folder(c.path, c.on_disk);
    // Set back in time, so that any write at all would show in it.
    const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.record().c_str(), long_ago, 0), 0);
    const ino_t inode = inode_of(folder.record());

    const ChildRun run = run_as_ordinary_user([&] { save_high_score(c.written, folder.record()); });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder.record_text(), c.on_disk);
    EXPECT_EQ(inode_of(folder.record()), inode);
    struct stat entry {};
    ASSERT_EQ(stat(folder.record().c_str(), &entry), 0);
    EXPECT_EQ(entry.st_mtim.tv_sec, long_ago[1].tv_sec) << "the record was written";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"highscore.json"});
}

INSTANTIATE_TEST_SUITE_P(
    BothWritePaths, RecordAlreadyAsHighOnTheDisk,
    ::testing::Values(
        HigherOnDiskCase{"higher_renamed", WritePath::renamed, R"({"high_score": 70})", 50},
        HigherOnDiskCase{"higher_in_place", WritePath::in_place, R"({"high_score": 70})", 50},
        HigherOnDiskCase{"equal_renamed", WritePath::renamed, R"({"high_score": 70})", 70},
        HigherOnDiskCase{"equal_in_place", WritePath::in_place, R"({"high_score": 70})", 70},
        HigherOnDiskCase{"higher_in_another_form", WritePath::renamed,
                         "{ \"high_score\" : 7e1, \"name\": \"ace\" }\n", 69}),
    vexilor::testing::row_name);

// A copy of the game that takes a lock and stops there (suspended, or stuck on a slow disk) while
// another plays on: the lock of the folder, or of the lock file beside the record (made if need
// be), as a copy takes it that may not read the folder.
class StoppedLockHolder {
  public:
    StoppedLockHolder(const fs::path& locked_path, int operation) {
        const int flags = fs::is_directory(locked_path) ? O_RDONLY | O_DIRECTORY | O_CLOEXEC
                                                        : O_RDONLY | O_CREAT | O_CLOEXEC;
        pid_ = fork();
        if (pid_ == 0) {
            const int locked = open(locked_path.c_str(), flags, 0644);
            if (locked < 0 || flock(locked, operation) != 0) {
                _exit(1);
            }
            raise(SIGSTOP);
            _exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedLockHolder() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StoppedLockHolder(const StoppedLockHolder&) = delete;
    StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

    // Whether it holds the lock, stopped.
    bool holds() const { return stopped_; }

  private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

struct HolderCase {
    const char* name;
    int operation;
    mode_t folder_mode;    // 0: an ordinary folder
    bool holds_lock_file;  // rather than the folder
};

class ACopyStoppedHoldingTheLock : public ::testing::TestWithParam<HolderCase> {};

TEST_P(ACopyStoppedHoldingTheLock, CostsTheOtherOneErrorLineAndNeitherFrameHangs) {
    const HolderCase& c = GetParam();
    const RecordFolder folder(WritePath::renamed, R"({"high_score": 50})");
    const std::string lock_file = ".highscore.json.vexilor-lock";
    const StoppedLockHolder holder(c.holds_lock_file ? folder.path() / lock_file : folder.path(),
                                   c.operation);
    ASSERT_TRUE(holder.holds());
    const FolderMode mode(folder.path(), c.folder_mode);

    // A hang ends the child by its alarm, and fails the test.
    const ChildRun run = run_as_ordinary_user(
        [&] {
            save_high_score(60, folder.record());
            std::cout << "read " << loading_highscore(folder.record()) << "\n";
        },
        30);

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    const std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 2U) << run.output;
    EXPECT_TRUE(is_error_line(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "read 50");
    EXPECT_EQ(folder.record_text(), R"({"high_score": 50})");
    mode.restore();
    std::vector<std::string> expected{"highscore.json"};
    if (c.holds_lock_file) {
        expected.insert(expected.begin(), lock_file);
    }
    EXPECT_EQ(folder.entries(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    WhileReadingOrWriting, ACopyStoppedHoldingTheLock,
    ::testing::Values(HolderCase{"reading", LOCK_SH, 0, false},
                      HolderCase{"writing", LOCK_EX, 0, false},
                      // In a folder the player may not list, the lock file is every copy's lock.
                      HolderCase{"reading_in_a_folder_0333", LOCK_SH, 0333, true},
                      HolderCase{"writing_in_a_folder_0300", LOCK_EX, 0300, true},
                      // A copy that may list the folder takes the lock file too where another
                      // (a user who may not list it) has made one: the two exclude each other.
                      HolderCase{"writing_through_the_lock_file_of_another_user", LOCK_EX, 0,
                                 true}),
    vexilor::testing::row_name);

// The lock behind a link is the one on the folder of the file it leads to, the folder every copy
// locks whatever name it reaches the record by. A copy stopped holding it there keeps another
// that writes through a link in another folder from writing: the lock's error line, the record
// as it was (and, behind a dangling link, none made whole).
struct LinkedLockCase {
    const char* name;
    bool record_exists;
};

class ACopyStoppedHoldingTheLockOfWhereALinkLeads
    : public ::testing::TestWithParam<LinkedLockCase> {};

TEST_P(ACopyStoppedHoldingTheLockOfWhereALinkLeads, KeepsAWriteThroughTheLinkOut) {
    const testing::GameDir dir(false);
    fs::create_directories(dir.path() / "game");
    fs::create_directories(dir.path() / "synced");
    fs::create_symlink("../synced/record.json", dir.path() / "game/highscore.json");
    if (GetParam().record_exists) {
        dir.write("synced/record.json", R"({"high_score": 50})");
    }
    const StoppedLockHolder holder(dir.path() / "synced", LOCK_EX);
    ASSERT_TRUE(holder.holds());

    const fs::path link = dir.path() / "game/highscore.json";
    const ChildRun run = testing::run_in_child([&] { save_high_score(60, link); }, 30);

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "Error writing to file: cannot lock the folder of " + link.string() +
                              ": Resource temporarily unavailable\n");
    EXPECT_EQ(testing::text_of(dir.path() / "synced/record.json"),
              GetParam().record_exists ? R"({"high_score": 50})" : "");
    EXPECT_TRUE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(RecordOrNone, ACopyStoppedHoldingTheLockOfWhereALinkLeads,
                         ::testing::Values(LinkedLockCase{"existing_record", true},
                                           LinkedLockCase{"dangling_link", false}),
                         vexilor::testing::row_name);

// A record that another copy replaces just as this one finds it through a link, in a folder the
// player may not list: the kernel then names the file this copy opened "highscore.json (deleted)",
// yet the lock taken is the lock file beside the record's own name, the one every copy takes.
TEST(ARecordReplacedWhileItIsFound, IsLockedThroughItsOwnLockFile) {
    const RecordFolder target(WritePath::renamed, R"({"high_score": 50})");
    const RecordFolder game(WritePath::renamed, R"({"high_score": 1})");
    fs::remove(game.record());
    fs::create_symlink(target.record(), game.record());
    const FolderMode mode(target.path(), 0333);

    const ChildRun run = run_as_ordinary_user([&] {
        testing::before_next_readlink([&] {
            const fs::path replacement = target.path() / "replacement";
            std::ofstream(replacement, std::ios::binary) << R"({"high_score": 55})";
            fs::rename(replacement, target.record());
        });
        save_high_score(60, game.record());
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(target.record_text(), R"({"high_score": 60})");
    mode.restore();
    EXPECT_EQ(target.entries(), entries_after_writes(true));
    EXPECT_TRUE(fs::is_symlink(game.record()));
}

// The reader takes the shared lock, on the folder of the file it reads, however it is named.
TEST(RecordReader, TakesTheSharedLockOfTheRecordsFolder) {
    for (const bool behind_a_link : {false, true}) {
        SCOPED_TRACE(behind_a_link ? "behind a link" : "named directly");
        const testing::GameDir dir(false);
        fs::create_directories(dir.path() / "synced");
        dir.write("synced/record.json", R"({"high_score": 50})");
        const fs::path name =
            behind_a_link ? dir.path() / "highscore.json" : dir.path() / "synced/record.json";
        if (behind_a_link) {
            fs::create_symlink("synced/record.json", name);
        }
        struct stat folder {};
        ASSERT_EQ(stat((dir.path() / "synced").c_str(), &folder), 0);

        testing::forget_lock_attempts();
        EXPECT_EQ(loading_highscore(name), 50);
        const std::vector<testing::LockAttempt> attempts = testing::lock_attempts();
        ASSERT_EQ(attempts.size(), 1U);
        EXPECT_EQ(attempts[0].device, folder.st_dev);
        EXPECT_EQ(attempts[0].inode, folder.st_ino) << "another folder was locked";
        EXPECT_EQ(attempts[0].operation, LOCK_SH | LOCK_NB);
        EXPECT_TRUE(attempts[0].given);
    }
}

// A copy that holds the lock for a moment only, as any writer does, is waited for: the write
// goes through. The holder here is another open of the folder in this process, let go at the
// first refusal. A busy machine cannot make this pass or fail wrongly: the write can be refused
// only once the whole wait has run out since it began, so a refusal sooner than that shows the
// lock was not waited for; a run that took longer is played again.
TEST(ALockHeldBriefly, IsWaitedFor) {
    const RecordFolder folder(WritePath::renamed, R"({"high_score": 50})");
    using Clock = std::chrono::steady_clock;
    constexpr auto wait = std::chrono::milliseconds(FolderLock::wait_ms);
    for (int run = 0; run < 5; ++run) {
        const int holder = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        bool let_go = false;
        testing::when_next_refused([&] {
            close(holder);
            let_go = true;
        });
        const auto start = Clock::now();
        const std::string printed = printed_by_save(60 + run, folder.record());
        const auto took = Clock::now() - start;
        testing::when_next_refused(nullptr);
        if (!let_go) {
            close(holder);
        }
        ASSERT_TRUE(let_go) << "the lock was never asked for";
        if (printed.empty()) {
            EXPECT_EQ(folder.record_text(), written_form(60 + run));
            return;
        }
        ASSERT_GE(took, wait) << "refused without waiting for the lock: " << printed;
    }
    FAIL() << "the machine was too busy to tell, five times: each write was refused after the "
              "whole wait";
}

}  // namespace
}  // namespace vexilor
