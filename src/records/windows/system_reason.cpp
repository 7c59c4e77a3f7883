/*
 * Turns a Windows error code into a line for the user: the system's message is fetched as wide
 * text, trimmed and converted to UTF-8, and describe puts the failed action and path before it.
 */
#include "records/windows/system_reason.hpp"

#include "records/windows/handle.hpp"
#include "records/windows/wide_text.hpp"

namespace vexilor {

std::string system_reason(unsigned long error) {
    wchar_t* words = nullptr;
    // With ALLOCATE_BUFFER the call stores a new buffer's address in words, hence the cast;
    // LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    if (length == 0 || words == nullptr) {
        return "Windows error " + std::to_string(error);
    }
    std::wstring reason(words, length);
    LocalFree(words);
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' ||
                               reason.back() == L' ' || reason.back() == L'.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        return "Windows error " + std::to_string(error);
    }
    return utf8_text(reason);
}

std::string describe(const std::string& what, const std::string& path, unsigned long error) {
    return what + " " + path + ": " + system_reason(error);
}

}  // namespace vexilor
