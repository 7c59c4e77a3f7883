#include "support/scripted_game.hpp"

#include "shell/frame_loop.hpp"

namespace vexilor::testing {

ScriptedGame::ScriptedGame(std::uint32_t start_ms, std::optional<std::string> record_text)
    : now_(start_ms) {
    if (record_text) {
        dir.write("highscore.json", *record_text);
    }
    media.set_ticks(now_);
    media.script_random([this](int, int) {
        if (draws_.empty()) {
            return idle_draw_;
        }
        const int value = draws_.front();
        draws_.pop_front();
        return value;
    });
    media.on_sound([this](const std::string& file) { sounds.push_back(file); });
    state_ = std::make_unique<GameState>(media);
}

void ScriptedGame::set_time(std::uint32_t ms) {
    now_ = ms;
    media.set_ticks(ms);
}

void ScriptedGame::pass(int count) {
    for (int i = 0; i < count; ++i) {
        run_pass(*state_);
    }
}

void ScriptedGame::play(int count, std::uint32_t ms_per_pass) {
    for (int i = 0; i < count; ++i) {
        advance(ms_per_pass);
        run_pass(*state_);
    }
}

void ScriptedGame::start_game() {
    const Rect& button = state_->start_button.rect;
    click(button.left + button.width / 2, button.top + button.height / 2);
    pass();
}

}  // namespace vexilor::testing
