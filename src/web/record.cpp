#include "web/record.hpp"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

#include "records/posix/record_file.hpp"

namespace vexilor {

namespace {

// Tells the page's record store that the record file changed: the store reads the file's bytes
// itself, exactly as they are.
EM_JS(void, keep_record, (), { Module["vexilorKeepRecord"](); });

std::optional<std::string> text_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

BrowserRecord::BrowserRecord(std::string file) : file_(std::move(file)), handed_(text_of(file_)) {}

void BrowserRecord::after_pass() {
    std::optional<std::string> text = text_of(file_);
    if (!text || text == handed_) {
        return;
    }
    handed_ = std::move(text);
    keep_record();
}

}  // namespace vexilor

// For the page's record store: how the game's own reader ranks the records in two open files, as
// -1, 0 or 1, so that the store ranks any two texts exactly as the game reads them.
extern "C" EMSCRIPTEN_KEEPALIVE int vexilor_compare_records(int first, int second) {
    const std::int64_t a = vexilor::read_record(first).record;
    const std::int64_t b = vexilor::read_record(second).record;
    return (a > b) - (a < b);
}
