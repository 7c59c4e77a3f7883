#include "web/record.hpp"

#include <emscripten/emscripten.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace vexilor {

namespace {

// Hands the record file's text to the page's record store.
EM_JS(void, keep_record, (const char* text), { Module["vexilorKeepRecord"](UTF8ToString(text)); });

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
    keep_record(handed_->c_str());
}

}  // namespace vexilor
