// On Windows a message box, which SDL shows whether or not it has started.

#include "media/failure_notice.hpp"

#include <SDL.h>

namespace vexilor {

void show_failure_notice(const std::string& message) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vexilor", message.c_str(), nullptr);
}

}  // namespace vexilor
