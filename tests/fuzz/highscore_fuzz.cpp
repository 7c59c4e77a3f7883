// libFuzzer target for the record reader. Each input becomes the content of a record file, which
// loading_highscore then reads. Besides crashes, hangs, leaks and undefined behaviour (caught by
// the sanitizers the target is built with), it checks the streaming reader's answer against the
// same text parsed into a whole document, so a wrong record is a finding too.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "records/highscore.hpp"

namespace {

using Counter = std::int64_t;

// The reader holds numbers beyond a double's range (1e400) at the ends of the counter rather than
// refusing them, so the whole document is parsed with the same wide floating-point type.
using WideJson = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, long double>;

// One record file for the whole run, in the temporary folder, removed at exit.
const std::string& record_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vexilor-fuzz-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        ::close(fd);
        static const std::string kept = pattern;
        std::atexit([] { std::remove(kept.c_str()); });
        return pattern;
    }();
    return path;
}

void write_record_file(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(record_path().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        std::perror("open");
        std::abort();
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t step = ::write(fd, data + written, size - written);
        if (step < 0) {
            std::perror("write");
            std::abort();
        }
        written += static_cast<std::size_t>(step);
    }
    ::close(fd);
}

// What the reader should give for the text, worked out from the whole parsed document. Nothing
// when the text holds a number beyond even a long double's range, which the whole-document parser
// can only refuse and the reader holds at the counter's nearest end: such inputs are checked for
// crashes, hangs, leaks and undefined behaviour only (the reader's tests pin their records).
std::optional<Counter> expected_record(const std::uint8_t* data, std::size_t size) {
    WideJson document;
    try {
        document = WideJson::parse(data, data + size);
    } catch (const nlohmann::json::out_of_range& error) {
        constexpr int number_overflow = 406;
        if (error.id == number_overflow) {
            return std::nullopt;
        }
        return 0;
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    if (!document.is_object()) {
        return 0;
    }
    const auto member = document.find("high_score");
    if (member == document.end()) {
        return 0;
    }
    if (member->is_number_integer() && !member->is_number_unsigned()) {
        return member->get<Counter>();
    }
    if (member->is_number_unsigned()) {
        const auto number = member->get<std::uint64_t>();
        constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<Counter>::max());
        return number > top ? std::numeric_limits<Counter>::max() : static_cast<Counter>(number);
    }
    if (member->is_number_float()) {
        const long double whole = std::floor(member->get<long double>());
        if (whole >= 9223372036854775808.0L) {
            return std::numeric_limits<Counter>::max();
        }
        if (whole < -9223372036854775808.0L) {
            return std::numeric_limits<Counter>::min();
        }
        return static_cast<Counter>(whole);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_record_file(data, size);
    const Counter read = vexilor::loading_highscore(record_path());
    const std::optional<Counter> expected = expected_record(data, size);
    if (expected && read != *expected) {
        std::fprintf(stderr, "record read as %lld, the parsed document says %lld\n",
                     static_cast<long long>(read), static_cast<long long>(*expected));
        std::abort();
    }
    return 0;
}
