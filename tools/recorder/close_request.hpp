// Asking an X window to close as a window manager's close button does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, which SDL turns into its quit request. Used by
// vexilor-close-window and by the window tests, where no window manager runs.
#pragma once

#include <X11/Xlib.h>

namespace vexilor {

// Sends the message to WINDOW and waits until the server has handled it; false when the
// message could not be sent.
bool request_close(Display* display, Window window);

}  // namespace vexilor
