#include "records/record_text.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexilor {

namespace {

using Counter = std::int64_t;
constexpr Counter counter_max = std::numeric_limits<Counter>::max();
constexpr Counter counter_min = std::numeric_limits<Counter>::min();

// The JSON model with a wide floating-point type, so that a number beyond a double's range but
// within a long double's reads as a number rather than as an overflow.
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

// How far from zero a number token reaches, as the power of ten of its first significant digit:
// 1500 gives 3, 0.02 gives -2, 1.5e400 gives 400. Nothing for a token that is not one well-formed
// JSON number, or is zero. The exponent is taken with saturation, whatever its length.
std::optional<long long> decimal_reach(const std::string& token) {
    std::size_t at = 0;
    const auto digit = [&](std::size_t i) {
        return i < token.size() && token[i] >= '0' && token[i] <= '9';
    };
    if (at < token.size() && token[at] == '-') {
        ++at;
    }
    if (!digit(at) || (token[at] == '0' && digit(at + 1))) {
        return std::nullopt;  // no digit, or a leading zero
    }
    const std::size_t whole_start = at;
    while (digit(at)) {
        ++at;
    }
    const std::size_t whole_end = at;
    std::size_t fraction_start = at;
    std::size_t fraction_end = at;
    if (at < token.size() && token[at] == '.') {
        fraction_start = ++at;
        if (!digit(at)) {
            return std::nullopt;
        }
        while (digit(at)) {
            ++at;
        }
        fraction_end = at;
    }
    constexpr long long far = 1'000'000'000'000LL;  // beyond any reach that matters
    long long exponent = 0;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        bool negative = false;
        if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
            negative = token[at] == '-';
            ++at;
        }
        if (!digit(at)) {
            return std::nullopt;
        }
        while (digit(at)) {
            exponent = std::min(far, exponent * 10 + (token[at] - '0'));
            ++at;
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    if (at != token.size()) {
        return std::nullopt;
    }
    for (std::size_t i = whole_start; i < whole_end; ++i) {
        if (token[i] != '0') {
            return static_cast<long long>(whole_end - i - 1) + exponent;
        }
    }
    for (std::size_t i = fraction_start; i < fraction_end; ++i) {
        if (token[i] != '0') {
            return -static_cast<long long>(i - fraction_start + 1) + exponent;
        }
    }
    return std::nullopt;  // zero
}

// The text of a file, read from its start in blocks, with every number that reaches far beyond
// the counter's range (which the parser could only refuse as an overflow once it passes a long
// double's) handed on as a number of moderate size with the same sign. Such a number reads at
// the counter's nearest end either way. Strings are passed through untouched, and a token that is
// not a well-formed number is passed on as it is, for the parser to refuse.
class HeldNumbers {
  public:
    explicit HeldNumbers(const ReadText& read) : read_(read) {}

    // The next character, or nothing at the end of the text (or a failed read, noted in failed).
    std::optional<char> next() {
        if (pending_at_ == pending_.size() && !refill()) {
            return std::nullopt;
        }
        return pending_[pending_at_++];
    }
    // Whether a read failed.
    bool failed() const { return failed_; }

  private:
    static bool in_number(char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    std::optional<char> raw() {
        if (lookahead_) {
            return std::exchange(lookahead_, std::nullopt);
        }
        if (block_at_ == block_size_) {
            const std::optional<std::size_t> got = read_(block_.data(), block_.size(), offset_);
            if (!got || *got == 0) {
                failed_ = !got;
                return std::nullopt;
            }
            offset_ += *got;
            block_size_ = *got;
            block_at_ = 0;
        }
        return block_[block_at_++];
    }

    bool refill() {
        pending_.clear();
        pending_at_ = 0;
        const std::optional<char> c = raw();
        if (!c) {
            return false;
        }
        pending_.push_back(*c);
        if (in_string_) {
            if (escaped_) {
                escaped_ = false;
            } else if (*c == '\\') {
                escaped_ = true;
            } else if (*c == '"') {
                in_string_ = false;
            }
        } else if (*c == '"') {
            in_string_ = true;
        } else if (*c == '-' || (*c >= '0' && *c <= '9')) {
            std::optional<char> more;
            while ((more = raw()) && in_number(*more)) {
                pending_.push_back(*more);
            }
            lookahead_ = more;
            // 10^30 is far past the counter's ends (about 9.2 * 10^18) and well inside a long
            // double's range.
            const std::optional<long long> reach = decimal_reach(pending_);
            if (reach && *reach >= 30) {
                pending_ = pending_[0] == '-' ? "-1e30" : "1e30";
            }
        }
        return true;
    }

    const ReadText& read_;
    std::array<char, 4096> block_{};
    std::size_t block_size_ = 0;
    std::size_t block_at_ = 0;
    std::uint64_t offset_ = 0;
    std::optional<char> lookahead_;
    std::string pending_;
    std::size_t pending_at_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    bool failed_ = false;
};

// HeldNumbers as the parser's input: an input iterator, equal to the default one at the end.
class HeldNumbersIterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    HeldNumbersIterator() = default;
    explicit HeldNumbersIterator(HeldNumbers& source) : source_(&source) { ++*this; }

    reference operator*() const { return current_; }
    HeldNumbersIterator& operator++() {
        const std::optional<char> c = source_->next();
        if (c) {
            current_ = *c;
        } else {
            source_ = nullptr;
        }
        return *this;
    }
    bool operator==(const HeldNumbersIterator& other) const { return source_ == other.source_; }

  private:
    HeldNumbers* source_ = nullptr;
    char current_ = 0;
};

}  // namespace

std::string written_form(std::int64_t record) {
    return "{\"high_score\": " + std::to_string(record) + "}";
}

std::optional<std::int64_t> record_in_text(const ReadText& read) {
    HeldNumbers text(read);
    RecordReader reader;
    const bool parsed =
        WideJson::sax_parse(HeldNumbersIterator(text), HeldNumbersIterator(), &reader);
    if (text.failed()) {
        return std::nullopt;
    }
    if (parsed) {
        reader.finished();
    }
    return reader.record();
}

}  // namespace vexilor
