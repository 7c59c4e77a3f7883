#include "records/highscore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vexilor {

namespace {

using Counter = std::int64_t;
constexpr Counter counter_max = std::numeric_limits<Counter>::max();
constexpr Counter counter_min = std::numeric_limits<Counter>::min();

// The same JSON model with a wider floating-point type: on the machines the game runs on a long
// double holds numbers far beyond a double's range (1e400 among them), which the reader would
// otherwise refuse as an overflow, so such a record can be held at the top of the counter.
using WideJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, long double>;

// Listens to the parser's events and keeps the value of "high_score" in the top-level object.
// It never builds the document, so the cost of a file is one pass over its bytes.
class RecordReader final : public nlohmann::json_sax<WideJson> {
  public:
    // The record once the whole text was well-formed; 0 otherwise.
    Counter record() const { return well_formed_ ? value_.value_or(0) : 0; }
    void finished() { well_formed_ = top_is_object_; }

    bool null() override { return scalar(std::nullopt); }
    bool boolean(bool) override { return scalar(std::nullopt); }
    bool number_integer(number_integer_t number) override { return scalar(number); }
    bool number_unsigned(number_unsigned_t number) override {
        return scalar(number > static_cast<number_unsigned_t>(counter_max)
                          ? counter_max
                          : static_cast<Counter>(number));
    }
    bool number_float(number_float_t number, const string_t&) override {
        return scalar(from_float(number));
    }
    bool string(string_t&) override { return scalar(std::nullopt); }
    bool binary(binary_t&) override { return scalar(std::nullopt); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) {
            top_is_object_ = true;
        }
        enter();
        return true;
    }
    bool key(string_t& name) override {
        at_record_ = depth_ == 1 && name == "high_score";
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        enter();
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // A fraction is rounded down and the far ends held, so that for every whole counter c,
    // c > result exactly when c > number.
    static Counter from_float(long double number) {
        const long double whole = std::floor(number);
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        constexpr long double limit = 9223372036854775808.0L;
        if (whole >= limit) {
            return counter_max;
        }
        if (whole < -limit) {
            return counter_min;
        }
        return static_cast<Counter>(whole);
    }

    // A value met directly under the top-level object's "high_score" key becomes the record;
    // one that is not a number makes it 0. A repeated key counts as it last appears.
    bool scalar(std::optional<Counter> number) {
        if (depth_ == 1 && at_record_) {
            value_ = number.value_or(0);
        }
        at_record_ = false;
        return true;
    }
    void enter() {
        if (depth_ == 1 && at_record_) {
            value_ = 0;  // an object or array is not a number
        }
        at_record_ = false;
        ++depth_;
    }

    std::size_t depth_ = 0;
    bool at_record_ = false;
    bool top_is_object_ = false;
    bool well_formed_ = false;
    std::optional<Counter> value_;
};

// A file descriptor, closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { static_cast<void>(close()); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Takes fd in place of the one held, which is closed.
    void reset(int fd) {
        static_cast<void>(close());
        fd_ = fd;
    }
    // Hands the descriptor over to another owner.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now, giving close's own result.
    int close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

void report_write_failure(const std::string& reason) {
    std::cout << "Error writing to file: " << reason << std::endl;
}

std::string describe(const std::string& what, const std::string& path, const std::string& why) {
    return what + " " + path + ": " + why;
}

std::string describe(const std::string& what, const std::string& path, int error) {
    return describe(what, path, std::system_category().message(error));
}

constexpr int open_quietly = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Where the record really lives: file_path with a symbolic link in its place followed, hop by
// hop, to the name it finally leads to. That name may not exist yet (a link into a synced folder
// before the first record), in which case the record is made there. Gives nothing, with errno
// set, when the links go round in a loop or cannot be read.
std::optional<std::string> record_place(const std::string& file_path) {
    constexpr int most_links = 40;  // as many as the kernel itself follows
    std::filesystem::path place = file_path;
    for (int hops = 0;; ++hops) {
        struct stat entry {};
        if (lstat(place.c_str(), &entry) != 0) {
            if (errno == ENOENT) {
                return place.string();
            }
            return std::nullopt;
        }
        if (!S_ISLNK(entry.st_mode)) {
            return place.string();
        }
        if (hops == most_links) {
            errno = ELOOP;
            return std::nullopt;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(place.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        // A relative target is taken from the folder that holds the link.
        place = place.parent_path() / target;
    }
}

// The permission bits a fresh record gets.
mode_t fresh_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool write_all(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(step);
    }
    return true;
}

// The record rewritten through the descriptor it was opened with for writing: emptied, written
// and closed. A crash midway leaves it cut short, so this serves only where no temporary file
// can be made beside it.
void write_in_place(Descriptor& record, const std::string& text, const std::string& file_path) {
    if (ftruncate(record.get(), 0) != 0) {
        return report_write_failure(describe("cannot empty", file_path, errno));
    }
    if (!write_all(record.get(), text)) {
        return report_write_failure(describe("cannot write", file_path, errno));
    }
    if (record.close() != 0) {
        return report_write_failure(describe("cannot close", file_path, errno));
    }
}

const char* const not_regular = "not a regular file";

}  // namespace

std::int64_t loading_highscore(const std::string& file_path) {
    // Only a regular file is opened, so a named pipe or a device is never touched; the type is
    // asked again of what was opened, and the open itself does not wait, in case something else
    // took the record's place in between.
    struct stat entry {};
    if (stat(file_path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        return 0;
    }
    Descriptor fd(::open(file_path.c_str(), O_RDONLY | open_quietly));
    if (!fd.valid() || fstat(fd.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        return 0;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd.get(), "rb"), std::fclose);
    if (!file) {
        return 0;
    }
    static_cast<void>(fd.release());
    try {
        RecordReader reader;
        if (WideJson::sax_parse(file.get(), &reader) && std::ferror(file.get()) == 0) {
            reader.finished();
        }
        return reader.record();
    } catch (const std::exception&) {
        // A read that fails in any way leaves no record to show.
        return 0;
    }
}

void save_high_score(std::int64_t new_high_score, const std::string& file_path) {
    const std::string text = "{\"high_score\": " + std::to_string(new_high_score) + "}";

    const std::optional<std::string> place = record_place(file_path);
    if (!place) {
        return report_write_failure(describe("cannot follow the link", file_path, errno));
    }
    const std::string& target = *place;

    // The record as it stands. Asking for it open for writing (without emptying it) puts the
    // very question the kernel asks of a write: mode bits, owner, access lists, read-only
    // mounts, security modules. A temporary file renamed over the record would otherwise replace
    // a read-only record, as only the folder's permissions stop a rename.
    struct stat existing {};
    Descriptor record;
    if (lstat(target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            return report_write_failure(S_ISDIR(existing.st_mode)
                                            ? describe("cannot replace", file_path, EISDIR)
                                            : describe("cannot replace", file_path, not_regular));
        }
        record.reset(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | open_quietly));
        if (!record.valid()) {
            return report_write_failure(describe("cannot write", file_path, errno));
        }
        if (fstat(record.get(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
            return report_write_failure(describe("cannot replace", file_path, not_regular));
        }
    } else if (errno != ENOENT) {
        return report_write_failure(describe("cannot look at", file_path, errno));
    }

    std::string temporary = target + ".XXXXXX";
    Descriptor fd(mkstemp(temporary.data()));
    if (!fd.valid()) {
        const int error = errno;
        // A folder that refuses new files while the record itself may be written: the record
        // is kept, in place. Any other failure (a full disk among them) leaves it alone.
        if (record.valid() && (error == EACCES || error == EPERM)) {
            return write_in_place(record, text, file_path);
        }
        return report_write_failure(describe("cannot create a file beside", file_path, error));
    }
    const auto give_up = [&](const std::string& what, int error) {
        fd.close();
        std::remove(temporary.c_str());
        report_write_failure(describe(what, file_path, error));
    };
    if (record.valid()) {
        // Someone else's record that the player may write keeps its owner where that can be
        // set (the player runs as root, or only the group differs); otherwise it becomes the
        // player's own.
        const bool someone_elses = existing.st_uid != geteuid() || existing.st_gid != getegid();
        if (someone_elses && fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 &&
            fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid) != 0) {
            // Neither the owner nor the group may be set: the record becomes the player's own.
        }
    }
    // After the owner: a change of owner clears the set-id bits.
    if (fchmod(fd.get(), record.valid() ? existing.st_mode & 07777 : fresh_mode()) != 0) {
        return give_up("cannot set the permissions for", errno);
    }
    if (!write_all(fd.get(), text)) {
        return give_up("cannot write", errno);
    }
    if (fd.close() != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return report_write_failure(describe("cannot close", file_path, error));
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return report_write_failure(describe("cannot replace", file_path, error));
    }
}

void flush_high_score(const std::string& file_path) {
    const std::optional<std::string> place = record_place(file_path);
    if (!place) {
        return;
    }
    struct stat entry {};
    Descriptor record(::open(place->c_str(), O_RDONLY | O_NOFOLLOW | open_quietly));
    if (!record.valid() || fstat(record.get(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        return;  // nothing written, nothing to flush
    }
    // EINVAL: a file system that keeps nothing to flush.
    if (fsync(record.get()) != 0 && errno != EINVAL) {
        return report_write_failure(describe("cannot flush", file_path, errno));
    }
    // The folder's entry, which a rename changed, is flushed apart from the file's data.
    std::filesystem::path folder = std::filesystem::path(*place).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid() && fsync(directory.get()) != 0 && errno != EINVAL) {
        return report_write_failure(describe("cannot flush the folder of", file_path, errno));
    }
}

}  // namespace vexilor
