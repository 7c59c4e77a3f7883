#include "records/highscore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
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

void report_write_failure(const std::string& reason) {
    std::cout << "Error writing to file: " << reason << std::endl;
}

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::system_category().message(error);
}

// The permission bits a fresh file gets, or those of the record it replaces.
mode_t mode_for(const std::string& file_path) {
    struct stat existing {};
    if (stat(file_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        return existing.st_mode & 07777;
    }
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

}  // namespace

std::int64_t loading_highscore(const std::string& file_path) {
    try {
        std::ifstream file(file_path, std::ios::binary);
        if (!file) {
            return 0;
        }
        RecordReader reader;
        if (WideJson::sax_parse(file, &reader) && !file.bad()) {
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

    std::string temporary = file_path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        report_write_failure(describe("cannot create a file beside", file_path, errno));
        return;
    }
    const auto give_up = [&](const std::string& what, int error) {
        ::close(fd);
        std::remove(temporary.c_str());
        report_write_failure(describe(what, file_path, error));
    };
    if (fchmod(fd, mode_for(file_path)) != 0) {
        return give_up("cannot set the permissions for", errno);
    }
    if (!write_all(fd, text)) {
        return give_up("cannot write", errno);
    }
    if (fdatasync(fd) != 0) {
        return give_up("cannot flush", errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return report_write_failure(describe("cannot close", file_path, error));
    }
    if (std::rename(temporary.c_str(), file_path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return report_write_failure(describe("cannot replace", file_path, error));
    }
}

}  // namespace vexilor
