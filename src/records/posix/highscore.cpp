#include "records/highscore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "records/posix/descriptor.hpp"
#include "records/posix/file_attributes.hpp"
#include "records/posix/folder_lock.hpp"
#include "records/posix/record_file.hpp"
#include "records/posix/record_place.hpp"

namespace vexilor {

namespace {

void report_write_failure(const std::string& reason) {
    std::cout << "Error writing to file: " << reason << std::endl;
}

// A write past a file size limit (ulimit -f) would end the program with SIGXFSZ in the middle of
// the record. Ignored, it makes the write fail with EFBIG instead, which the writer handles as it
// handles a full disk.
void ignore_size_limit_signal() {
    static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

// Writes text at the start of fd: how many bytes it wrote, all of them unless it failed (errno
// then says why).
std::size_t write_at_start(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step =
            pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (step < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        written += static_cast<std::size_t>(step);
    }
    return written;
}

bool write_all(int fd, const std::string& text) {
    return write_at_start(fd, text) == text.size();
}

// The whole text of a file of size bytes.
std::optional<std::string> whole_text(int fd, off_t size) {
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t step =
            pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            if (step == 0) {
                text.resize(got);  // it shrank since
                return text;
            }
            return std::nullopt;
        }
        got += static_cast<std::size_t>(step);
    }
    return text;
}

// The record rewritten in place, for where it cannot be replaced: the new text is written over
// the old from its start, padded with spaces to the old length in the same write, so that a
// reader under the folder's lock finds a whole record, old or new; only then is it cut to the new
// length. If the write comes up short (a full disk, a size limit), what it changed of the old
// text is put back.
void write_in_place(RecordPlace& record, const std::string& text, const std::string& path) {
    // The game's own record is a few bytes; a file far larger was not written by it and is left
    // alone rather than held in memory.
    constexpr off_t largest = 1 << 20;
    const int fd = record.file.get();
    if (record.entry.st_size > largest) {
        return report_write_failure(describe("cannot write", path, EFBIG));
    }
    const std::optional<std::string> old = whole_text(fd, record.entry.st_size);
    if (!old) {
        return report_write_failure(describe("cannot read back", path, errno));
    }
    std::string padded = text;
    if (padded.size() < old->size()) {
        padded.append(old->size() - padded.size(), ' ');
    }
    const std::size_t written = write_at_start(fd, padded);
    if (written < padded.size()) {
        const int error = errno;
        bool kept = written == 0;
        if (!kept) {
            kept = write_all(fd, old->substr(0, std::min(written, old->size())));
            static_cast<void>(ftruncate(fd, static_cast<off_t>(old->size())));
        }
        const char* const outcome =
            kept ? "; the old record is kept" : "; the old record could not be put back";
        return report_write_failure(describe("cannot write", path, error) + outcome);
    }
    if (padded.size() > text.size() && ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        return report_write_failure(describe("cannot shorten", path, errno));
    }
}

// The name the new record has between being made whole and being renamed over the old one. Under
// the lock only one copy makes it at a time, so one there is a file left by a game killed in
// between, and is taken away (clear_leftover).
std::string temporary_name(const std::string& name) {
    return "." + name + ".vexilor-new";
}

// A name of the new record's own, for when the usual one is taken by something this write may not
// take away: the usual name with a suffix that differs from try to try. Nothing needs it to be
// hard to guess: it is only ever made anew (O_EXCL, or a link), never opened as it stands.
std::string other_temporary_name(const std::string& temporary, unsigned attempt) {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    auto mix =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    mix ^= (static_cast<std::uint64_t>(getpid()) << 32U) + attempt * 0x9E3779B97F4A7C15ULL;
    std::string name = temporary + "-";
    for (int i = 0; i < 8; ++i) {
        name += digits[mix % 36];
        mix /= 36;
    }
    return name;
}

// Whether this write holds the lock, and so may take away a file left under the temporary name:
// without it (a file system that does not lock) such a file may be another copy's, half-made,
// and is left alone.
enum class Lock { held, absent };

// Takes away a file that a killed write left under the temporary name, if it looks like one (a
// regular file of no more than a record's size, with no other name) and the lock is held.
// Whether it did.
bool clear_leftover(const std::string& leftover, Lock lock) {
    struct stat entry {};
    if (lock == Lock::absent || lstat(leftover.c_str(), &entry) != 0) {
        return false;
    }
    constexpr off_t record_size = 64;
    if (!S_ISREG(entry.st_mode) || entry.st_nlink != 1 || entry.st_size > record_size) {
        return false;
    }
    return unlink(leftover.c_str()) == 0;
}

// Puts a new file in place under the temporary name by make, which makes path anew or fails
// (EEXIST when something stands there). A file there that a killed write left is taken away
// first; anything else there (the player's, or another copy's half-made record where there is no
// lock) is left alone and the new file takes a name of its own: no file under any name keeps the
// record from being written. Gives the name made, or "" with errno set.
template <typename Make>
std::string make_under_a_free_name(const std::string& temporary, Lock lock, const Make& make) {
    if (make(temporary)) {
        return temporary;
    }
    if (errno != EEXIST) {
        return {};
    }
    if (clear_leftover(temporary, lock) && make(temporary)) {
        return temporary;
    }
    // Each try fails only if its name has been taken meanwhile, which is next to impossible.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string other = other_temporary_name(temporary, attempt);
        if (make(other)) {
            return other;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// A new file for the record in its folder, unnamed while the file system allows it (so that a
// game killed before it is whole leaves nothing behind), under the temporary name otherwise.
struct Temporary {
    Descriptor file;
    std::string name;  // empty while unnamed
};

enum class Unnamed { allowed, refused };

Temporary make_temporary(const std::string& folder, const std::string& temporary, Unnamed unnamed,
                         Lock lock) {
    Temporary made;
    if (unnamed == Unnamed::allowed) {
        made.file.reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (made.file.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            return made;
        }
    }
    made.name = make_under_a_free_name(temporary, lock, [&](const std::string& path) {
        made.file.reset(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        return made.file.valid();
    });
    return made;
}

// Gives the new file everything the record carries: owner, group, permission bits, access lists
// and other extended attributes. Whether it then carries all of it.
bool carry_over(int from, int to, const struct stat& record) {
    if (fchown(to, record.st_uid, record.st_gid) != 0) {
        static_cast<void>(fchown(to, static_cast<uid_t>(-1), record.st_gid));
    }
    const std::optional<FileAttributes> attributes = attributes_of(from);
    if (!attributes) {
        return false;
    }
    give_attributes(to, *attributes);
    // After the owner (a change of owner clears the set-id bits) and after the access list
    // (whose mask the group bits are).
    static_cast<void>(fchmod(to, record.st_mode & 07777));
    struct stat made {};
    return fstat(to, &made) == 0 && made.st_uid == record.st_uid && made.st_gid == record.st_gid &&
           (made.st_mode & 07777) == (record.st_mode & 07777) && attributes_of(to) == attributes;
}

enum class Replaced { done, failed, not_here };

// Replaces the record by a new file renamed over it, so that the old record stays whole whatever
// happens before the rename. not_here: it cannot be replaced without losing what it carries or
// where it stands (another name for it, an owner or attribute the new file cannot take, a folder
// that refuses new files, a record mounted on its own), and is to be written in place instead.
Replaced replace(RecordPlace& record, const std::string& text, const std::string& path, Lock lock) {
    if (record.exists() && (record.entry.st_nlink > 1 || record.behind_unresolved_link)) {
        return Replaced::not_here;
    }
    const std::string final_name = record.folder + "/" + record.name;
    const std::string temporary = record.folder + "/" + temporary_name(record.name);
    // Unnamed first; named from the start where the unnamed file cannot be given its name.
    for (const Unnamed unnamed : {Unnamed::allowed, Unnamed::refused}) {
        Temporary made = make_temporary(record.folder, temporary, unnamed, lock);
        if (!made.file.valid()) {
            const int error = errno;
            if (record.exists() && (error == EACCES || error == EPERM)) {
                return Replaced::not_here;  // a folder that refuses new files
            }
            report_write_failure(describe("cannot create a file beside", path, error));
            return Replaced::failed;
        }
        const auto give_up = [&](Replaced outcome, const std::string& what, int error) {
            made.file.reset();
            if (!made.name.empty()) {
                static_cast<void>(unlink(made.name.c_str()));
            }
            if (outcome == Replaced::failed) {
                report_write_failure(describe(what, path, error));
            }
            return outcome;
        };
        if (record.exists() && !carry_over(record.file.get(), made.file.get(), record.entry)) {
            return give_up(Replaced::not_here, "", 0);
        }
        if (!write_all(made.file.get(), text)) {
            return give_up(Replaced::failed, "cannot write", errno);
        }
        if (made.name.empty()) {
            // Named only now that it is whole. A file left by a game killed between the link and
            // the rename below has the same name and is taken away first.
            const std::string unnamed_path = "/proc/self/fd/" + std::to_string(made.file.get());
            made.name = make_under_a_free_name(temporary, lock, [&](const std::string& name) {
                return linkat(AT_FDCWD, unnamed_path.c_str(), AT_FDCWD, name.c_str(),
                              AT_SYMLINK_FOLLOW) == 0;
            });
            if (made.name.empty()) {
                // No /proc (a chroot, a sandbox) to name it through: made again under a name.
                continue;
            }
        }
        if (made.file.close() != 0) {
            return give_up(Replaced::failed, "cannot close", errno);
        }
        if (std::rename(made.name.c_str(), final_name.c_str()) != 0) {
            const int error = errno;
            // EBUSY: the record is a mount point of its own (a single file bound into a
            // container).
            return give_up(
                record.exists() && error == EBUSY ? Replaced::not_here : Replaced::failed,
                "cannot replace", error);
        }
        return Replaced::done;
    }
    return Replaced::failed;  // not reached: the named file is never named again
}

}  // namespace

std::int64_t loading_highscore(const std::string& file_path) {
    const RecordPlace record = find_record(file_path, Access::read);
    if (!record.exists()) {
        return 0;
    }
    // Another copy of the game may be writing it: the lock keeps a half-written record from
    // being read. Should that copy hold it too long, the record is read all the same.
    const FolderLock lock(record.folder, record.name, record.file.get(), FolderLock::Kind::shared);
    return read_record(record.file.get()).record;
}

void save_high_score(std::int64_t new_high_score, const std::string& file_path) {
    ignore_size_limit_signal();
    const std::string text = written_form(new_high_score);

    RecordPlace record = find_record(file_path, Access::write);
    if (!record.failure.empty()) {
        return report_write_failure(record.failure);
    }
    if (record.dangling_link) {
        // A link to where the record is to be made (into a synced folder, say): the kernel
        // follows it to make the record, empty until it is written below.
        const Descriptor made(::open(file_path.c_str(),
                                     O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!made.valid()) {
            return report_write_failure(describe("cannot write", file_path, errno));
        }
        // Found again, for the folder it now stands in: that folder's lock is the one every
        // copy takes.
        record = find_record(file_path, Access::write);
        if (!record.failure.empty()) {
            return report_write_failure(record.failure);
        }
    }

    // Read, compare and write under the folder's lock, so that two copies of the game never
    // lower each other's record. The record is found again under it: another copy may have
    // replaced it meanwhile.
    const FolderLock lock(record.folder, record.name, record.file.get(),
                          FolderLock::Kind::exclusive);
    if (lock.outcome() == FolderLock::Outcome::busy ||
        lock.outcome() == FolderLock::Outcome::failed) {
        return report_write_failure(describe("cannot lock the folder of", file_path, lock.error()));
    }
    record = find_record(file_path, Access::write);
    if (!record.failure.empty()) {
        return report_write_failure(record.failure);
    }
    if (record.exists()) {
        if (record.kernel_file) {
            return report_write_failure("cannot write " + file_path +
                                        ": a file of the kernel's own");
        }
        // A record that cannot be read may be higher than this one: it is never written blind.
        const RecordReading stored = read_record(record.file.get());
        if (stored.failed()) {
            return report_write_failure(describe("cannot read", file_path, stored.error));
        }
        if (stored.record >= new_high_score) {
            return;  // another copy has kept a record as high or higher: nothing failed
        }
    }
    const Lock held = lock.outcome() == FolderLock::Outcome::held ? Lock::held : Lock::absent;
    if (replace(record, text, file_path, held) == Replaced::not_here) {
        write_in_place(record, text, file_path);
    }
}

void flush_high_score(const std::string& file_path) {
    const RecordPlace record = find_record(file_path, Access::read);
    if (!record.exists()) {
        return;  // nothing written, nothing to flush
    }
    // EINVAL: a file system that keeps nothing to flush.
    if (fsync(record.file.get()) != 0 && errno != EINVAL) {
        return report_write_failure(describe("cannot flush", file_path, errno));
    }
    // The folder's entry, which a rename changed, is flushed apart from the file's data.
    const Descriptor folder(::open(record.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid() && fsync(folder.get()) != 0 && errno != EINVAL) {
        return report_write_failure(describe("cannot flush the folder of", file_path, errno));
    }
}

}  // namespace vexilor
