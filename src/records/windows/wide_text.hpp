#pragma once

#include <optional>
#include <string>

namespace vexilor {

// The game names files in UTF-8; Windows takes their names in UTF-16, its wide characters, so
// that a folder named «Игры» or a player called Zoë is reached whatever the system's code page.

// The UTF-16 form of a UTF-8 text, or nothing when the text is not well-formed UTF-8
// (GetLastError then says ERROR_NO_UNICODE_TRANSLATION).
std::optional<std::wstring> wide_text(const std::string& utf8);

// The UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8_text(const std::wstring& wide);

}  // namespace vexilor
