// On Linux the program's line on standard error says it all: a launcher or terminal keeps it.

#include "media/failure_notice.hpp"

namespace vexilor {

void show_failure_notice(const std::string&) {}

}  // namespace vexilor
