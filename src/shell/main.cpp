// Vexilor: a small arcade shooter in one window.

#include <exception>
#include <iostream>
#include <string>

#include "media/failure_notice.hpp"
#include "media/media_services.hpp"
#include "rules/game_state.hpp"
#include "shell/frame_loop.hpp"
#include "shell/window_facts.hpp"

int main() {
    try {
        vexilor::MediaServices media(vexilor::window_caption, vexilor::picture_width,
                                     vexilor::picture_height);
        {
            vexilor::GameState state(media);
            vexilor::run_frame_loop(state);
        }
        media.close_window();
        return 0;
    } catch (const std::exception& error) {
        // Standard output is kept for the record file's own message.
        std::cerr << "vexilor: " << error.what() << '\n';
        // By now the window is closed and the media libraries are shut down.
        vexilor::show_failure_notice(std::string("Vexilor cannot go on: ") + error.what());
        return 1;
    }
}
