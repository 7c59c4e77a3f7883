/*
 * Paints a picture by carrying out the lines of a .scene file as they are read, so later
 * rectangles and art cover earlier ones. 'size' creates the canvas and must come before the
 * drawing lines. Enlargements are noted while reading and made from the finished picture at the
 * end.
 */
#include "scene.hpp"

#include <string>
#include <utility>
#include <vector>

#include "pixel_art.hpp"

namespace assetgen {

std::vector<NamedImage> compose_scene(const std::filesystem::path& file) {
    Description in(file);
    NamedImage scene;
    std::vector<std::pair<int, std::string>> enlargements;
    bool sized = false;
    in.each_statement([&](const Line& line, const std::string& key) {
        if (key == "output") {
            in.expect_words(line, 2);
            scene.output = line.words[1];
        } else if (key == "enlarge") {
            in.expect_words(line, 3);
            const int scale = in.whole(line, line.words[1]);
            if (scale < 2) {
                in.fail(line, "an enlargement is 2 times or more");
            }
            enlargements.emplace_back(scale, line.words[2]);
        } else if (key == "size") {
            in.expect_words(line, 3);
            int width = in.whole(line, line.words[1]);
            int height = in.whole(line, line.words[2]);
            if (width < 1 || height < 1) {
                in.fail(line, "the size must be at least 1 x 1");
            }
            // This starts a blank canvas, so a second 'size' line drops what was drawn before it.
            scene.image = Image(width, height);
            sized = true;
        } else if (!sized) {
            in.fail(line, "give the 'size' before drawing");
        } else if (key == "rect") {
            in.expect_words(line, 6);
            Rgba colour;
            if (!parse_colour(line.words[5], colour)) {
                in.fail(line, "'" + line.words[5] + "' is not a colour");
            }
            // fill replaces pixels without blending, so a transparent rectangle clears what is
            // under it.
            scene.image.fill(in.whole(line, line.words[1]), in.whole(line, line.words[2]),
                             in.whole(line, line.words[3]), in.whole(line, line.words[4]), colour);
        } else if (key == "place") {
            if (line.words.size() != 4 && line.words.size() != 6) {
                in.fail(line, "'place' is: place FILE.art X Y [scale N]");
            }
            // The art is looked up beside the scene file, not in the current directory.
            PixelArt art = read_pixel_art(file.parent_path() / line.words[1]);
            int scale = art.scale;
            if (line.words.size() == 6) {
                if (line.words[4] != "scale") {
                    in.fail(line, "'place' is: place FILE.art X Y [scale N]");
                }
                scale = in.whole(line, line.words[5]);
                if (scale < 1) {
                    in.fail(line, "the scale must be 1 or more");
                }
            }
            // Scaling the bare grid, not picture(), makes N replace the art's own scale: art of
            // scale 4 placed with "scale 2" gets 2 pixels to a cell, not 8.
            scene.image.draw(art.grid.scaled(scale), in.whole(line, line.words[2]),
                             in.whole(line, line.words[3]));
        } else {
            return false;
        }
        return true;
    });
    if (scene.output.empty() || !sized) {
        in.fail("needs an 'output' and a 'size'");
    }
    std::vector<NamedImage> pictures;
    // Waiting until here lets an 'enlarge' line stand anywhere in the file and still show the
    // complete picture.
    for (const auto& [scale, output] : enlargements) {
        pictures.push_back({output, scene.image.scaled(scale)});
    }
    // The scene is moved out last, because the loop above still reads its image.
    pictures.insert(pictures.begin(), std::move(scene));
    return pictures;
}

}  // namespace assetgen
