#pragma once

#include <string>

namespace vexilor {

// Tells the player why the program stopped before its time (a data file missing at start-up,
// say), besides the line on standard error that the program writes itself. On Windows a
// program started from Explorer or the Start menu has no console: a message box names the
// failure and waits for the player to dismiss it. On Linux the line is all.
//
// The desktop's and Windows' programs link one source for it, picked by its folder
// (media/desktop/ or media/windows/); the page says it in the page (web/).
void show_failure_notice(const std::string& message);

}  // namespace vexilor
