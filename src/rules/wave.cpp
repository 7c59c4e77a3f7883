/*
 * Fills a list with a fresh wave, choosing picture and points by row and position by row and
 * column. It appends only, so callers that want a new wave clear the list first.
 */
#include "rules/wave.hpp"

#include "rules/game_state.hpp"

namespace vexilor {

namespace {
struct Band {
    const char* image_file;
    int value;
};

// Rows below 2 are green, below 4 red, below 6 blue.
Band band_of_row(int row) {
    if (row < 2) {
        return {"greendude.png", 50};
    }
    if (row < 4) {
        return {"reddude.png", 20};
    }
    return {"bluedude.png", bottom_row_value};
}
}  // namespace

void build_wave(MediaServices& media, std::vector<Enemy>& enemies, std::int64_t& row_value) {
    // Makes room for all 50 enemies at once, so the list does not reallocate while they are added.
    enemies.reserve(enemies.size() + GameState::enemy_rows * GameState::enemy_collums);
    for (int row = 0; row < GameState::enemy_rows; ++row) {
        const Band band = band_of_row(row);
        row_value = band.value;
        for (int column = 0; column < GameState::enemy_collums; ++column) {
            // Columns run from x 5 to 5 + 9 * 50 = 455, and rows from y 70 to 70 + 4 * 50 = 270.
            const int x = GameState::enemy_start_x + column * GameState::enemy_spacing_x;
            const int y = GameState::enemy_start_y + row * GameState::enemy_spacing_y;
            enemies.emplace_back(media, x, y, band.image_file, static_cast<int>(row_value));
        }
    }
}

}  // namespace vexilor
