/*
 * Turns a .art file into a PixelArt by first collecting its parts and then resolving them. The
 * statement callback stores the values and hands the palette and grid blocks to read_palette and
 * read_grid, which read on from the same Description up to their own 'end'. Characters are looked
 * up in the palette after the whole file is read, so the blocks may come in either order. The
 * result keeps the grid unscaled; the scale is applied in picture().
 */
#include "pixel_art.hpp"

#include <map>
#include <vector>

namespace assetgen {

namespace {

std::map<char, Rgba> read_palette(Description& in) {
    std::map<char, Rgba> palette;
    for (;;) {
        // Comments and blank lines may stand between palette entries, as next() skips them.
        Line line = in.next();
        if (line.words.front() == "end") {
            in.expect_words(line, 1);
            return palette;
        }
        if (line.words.size() != 3 || line.words[0].size() != 1) {
            in.fail(line, "a palette line is: CHARACTER name #RRGGBB");
        }
        char key = line.words[0][0];
        if (key == '.' || key == '#') {
            in.fail(line, "'.' is always transparent and '#' starts comments");
        }
        Rgba colour;
        if (!parse_colour(line.words[2], colour)) {
            in.fail(line, "'" + line.words[2] + "' is not a colour");
        }
        // emplace keeps the first entry and gives false for a repeated character, which would
        // otherwise make the grid ambiguous.
        if (!palette.emplace(key, colour).second) {
            in.fail(line, std::string("'") + key + "' is in the palette twice");
        }
    }
}

std::vector<Line> read_grid(Description& in) {
    std::vector<Line> rows;
    for (;;) {
        // Raw lines are needed here: next() would silently skip a blank row or one starting with
        // '#' and make the picture shorter. Raw, a blank row has no words and is refused below.
        Line line = in.next_raw();
        if (line.text == "end") {
            return rows;
        }
        if (line.words.size() != 1) {
            in.fail(line,
                    "a grid row is one word of palette characters; close the grid with 'end'");
        }
        // The whole Line is kept, not just its text, so that later errors about the row can give
        // its line number.
        rows.push_back(line);
    }
}

}  // namespace

PixelArt read_pixel_art(const std::filesystem::path& file) {
    Description in(file);
    PixelArt art;
    std::map<char, Rgba> palette;
    std::vector<Line> rows;
    in.each_statement([&](const Line& line, const std::string& key) {
        if (key == "output") {
            in.expect_words(line, 2);
            art.output = line.words[1];
        } else if (key == "scale") {
            in.expect_words(line, 2);
            art.scale = in.whole(line, line.words[1]);
            if (art.scale < 1) {
                in.fail(line, "the scale must be 1 or more");
            }
        } else if (key == "size") {
            in.expect_words(line, 3);
            art.expected_width = in.whole(line, line.words[1]);
            art.expected_height = in.whole(line, line.words[2]);
        } else if (key == "palette") {
            in.expect_words(line, 1);
            // A second palette block replaces the first; the two are not merged.
            palette = read_palette(in);
        } else if (key == "grid") {
            in.expect_words(line, 1);
            rows = read_grid(in);
        } else {
            return false;
        }
        return true;
    });
    if (art.output.empty()) {
        in.fail("has no 'output' line");
    }
    if (rows.empty()) {
        in.fail("has no grid");
    }

    // The first row sets the width. Three rows starting with "..XX" make a grid of 4 x 3.
    const int width = static_cast<int>(rows.front().text.size());
    const int height = static_cast<int>(rows.size());
    art.grid = Image(width, height);
    for (int y = 0; y < height; ++y) {
        const Line& row = rows[static_cast<std::size_t>(y)];
        if (static_cast<int>(row.text.size()) != width) {
            in.fail(row, "this row is " + std::to_string(row.text.size()) +
                             " cells long; the first is " + std::to_string(width));
        }
        for (int x = 0; x < width; ++x) {
            char cell = row.text[static_cast<std::size_t>(x)];
            // The grid starts out transparent, so these cells are already right and need no
            // palette entry.
            if (cell == '.') {
                continue;
            }
            auto found = palette.find(cell);
            if (found == palette.end()) {
                in.fail(row, std::string("'") + cell + "' is not in the palette");
            }
            art.grid.set(x, y, found->second);
        }
    }

    // The size is compared after scaling: a grid of 12 x 8 at scale 4 must give 48 and 32. A width
    // of 0 means there was no size to check.
    if (art.expected_width != 0) {
        Image picture = art.picture();
        if (picture.width() != art.expected_width || picture.height() != art.expected_height) {
            in.fail("comes out " + std::to_string(picture.width()) + " x " +
                    std::to_string(picture.height()) + ", not the size it gives, " +
                    std::to_string(art.expected_width) + " x " +
                    std::to_string(art.expected_height));
        }
    }
    return art;
}

}  // namespace assetgen
