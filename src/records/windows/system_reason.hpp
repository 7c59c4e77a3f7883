#pragma once

#include <string>

namespace vexilor {

// Windows' own words for the error code error (from GetLastError), in UTF-8, as its message
// table gives them in the user's language, without the closing full stop and line end:
// "Access is denied". "Windows error N" for a code it has no words for.
std::string system_reason(unsigned long error);

// A failure as the error line tells it: what could not be done to path, and Windows' reason
// ("cannot write highscore.json: Access is denied").
std::string describe(const std::string& what, const std::string& path, unsigned long error);

}  // namespace vexilor
