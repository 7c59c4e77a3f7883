/*
 * Turns a text description of buttons into named images, drawing each one block by block with a
 * bevelled frame, a shaded face and a shadowed word. The description is read from top to bottom,
 * and a button is drawn as soon as its line is met. It therefore uses the font, styles and layout
 * settings given above it, and later ones leave it unchanged. Checks on text and size happen while
 * reading, and the drawing helpers rely on them.
 */
#include "buttons.hpp"

#include <algorithm>
#include <map>

namespace assetgen {

namespace {

// A fixed-size bitmap font: each glyph is a grid of '#' (ink) and '.' (blank).
struct PixelFont {
    // Zero means that no size has been read yet; read_font refuses glyphs while either dimension
    // is still zero.
    int width = 0;
    int height = 0;
    int spacing = 1;
    std::map<char, std::vector<std::string>> glyphs;

    // Spacing falls between letters but not after the last one: three letters 5 wide with spacing
    // 1 take 3 * 5 + 2 * 1 = 17 font pixels.
    int text_width(const std::string& text) const {
        int count = static_cast<int>(text.size());
        return count * width + (count - 1) * spacing;
    }
};

PixelFont read_font(const std::filesystem::path& file) {
    Description in(file);
    PixelFont font;
    in.each_statement([&](const Line& line, const std::string& key) {
        if (key == "size") {
            in.expect_words(line, 3);
            font.width = in.whole(line, line.words[1]);
            font.height = in.whole(line, line.words[2]);
        } else if (key == "spacing") {
            in.expect_words(line, 2);
            font.spacing = in.whole(line, line.words[1]);
        } else if (key == "glyph") {
            in.expect_words(line, 2);
            // The size must already be known here, as it sets how many raw rows belong to the
            // glyph and how long each must be.
            if (font.width <= 0 || font.height <= 0) {
                in.fail(line, "give the font's 'size' before its glyphs");
            }
            // The size counts bytes, so a character that takes several bytes in UTF-8 cannot name
            // a glyph.
            if (line.words[1].size() != 1) {
                in.fail(line, "a glyph is named by its one character");
            }
            std::vector<std::string> rows;
            for (int y = 0; y < font.height; ++y) {
                Line row = in.next_raw();
                if (static_cast<int>(row.text.size()) != font.width ||
                    row.text.find_first_not_of("#.") != std::string::npos) {
                    in.fail(row, "a glyph row is " + std::to_string(font.width) +
                                     " characters of '#' and '.'");
                }
                rows.push_back(row.text);
            }
            // A second glyph for the same character replaces the first.
            font.glyphs[line.words[1][0]] = rows;
        } else {
            return false;
        }
        return true;
    });
    return font;
}

struct ButtonStyle {
    Rgba corner{};  // the four outermost corner blocks
    Rgba edge{};    // the outer ring
    Rgba rim_light{};
    Rgba rim_dark{};
    Rgba fill_top{};
    Rgba fill_bottom{};
    Rgba shine{};
    Rgba text{};
    Rgba text_shadow{};
};

// Takes the lines after 'style' from the caller's own reader, up to and including 'end'. A colour
// given twice keeps its later value.
ButtonStyle read_style(Description& in) {
    ButtonStyle style;
    // This one table serves both the parsing and the check for missing colours, so a new colour
    // needs an entry here as well as a member in ButtonStyle.
    const std::map<std::string, Rgba ButtonStyle::*> fields = {
        {"corner", &ButtonStyle::corner},
        {"edge", &ButtonStyle::edge},
        {"rim_light", &ButtonStyle::rim_light},
        {"rim_dark", &ButtonStyle::rim_dark},
        {"fill_top", &ButtonStyle::fill_top},
        {"fill_bottom", &ButtonStyle::fill_bottom},
        {"shine", &ButtonStyle::shine},
        {"text", &ButtonStyle::text},
        {"text_shadow", &ButtonStyle::text_shadow}};
    std::map<std::string, bool> given;
    for (;;) {
        Line line = in.next();
        if (line.words.front() == "end") {
            in.expect_words(line, 1);
            break;
        }
        in.expect_words(line, 2);
        auto field = fields.find(line.words[0]);
        if (field == fields.end()) {
            in.fail(line, "a style has no colour '" + line.words[0] + "'");
        }
        // The pointer to member picks which field of this style receives the parsed colour.
        if (!parse_colour(line.words[1], style.*(field->second))) {
            in.fail(line, "'" + line.words[1] + "' is not a colour");
        }
        given[line.words[0]] = true;
    }
    for (const auto& [name, member] : fields) {
        // Only 'corner' may be left out, in which case it keeps the default Rgba value.
        if (name != "corner" && !given[name]) {
            in.fail("a style leaves out the colour '" + name + "'");
        }
    }
    return style;
}

// Blends each channel separately; step 0 gives exactly 'from' and step == steps exactly 'to'.
Rgba between(Rgba from, Rgba to, int step, int steps) {
    // A single band arrives here with steps 0, so the whole face takes the top colour and the
    // division below is never by zero.
    if (steps <= 0) {
        return from;
    }
    auto channel = [&](std::uint8_t a, std::uint8_t b) {
        // Integer division cuts towards zero, so half a step is added in the direction of travel
        // to round to nearest. From 0 to 5 at step 1 of 2 gives (5 + 1) / 2 = 3; from 5 to 0 it
        // gives 5 + (-5 - 1) / 2 = 2.
        int value = a + ((b - a) * step + (b > a ? steps / 2 : -(steps / 2))) / steps;
        return static_cast<std::uint8_t>(value);
    };
    return Rgba{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b),
                channel(from.a, to.a)};
}

struct ButtonLayout {
    int block = 2;       // the frame's pixel size
    int text_scale = 4;  // a font pixel becomes a text_scale square
    int shadow = 2;      // how far right and down the letters' shadow falls
    int bands = 3;       // the number of shades in the fill, top to bottom
};

void draw_text(Image& image, const PixelFont& font, const std::string& text, int left, int top,
               int scale, Rgba colour) {
    int x = left;
    for (char c : text) {
        // at() throws for a character without a glyph, which is why draw_buttons checks the whole
        // word first.
        const std::vector<std::string>& rows = font.glyphs.at(c);
        for (int row = 0; row < font.height; ++row) {
            for (int column = 0; column < font.width; ++column) {
                if (rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == '#') {
                    image.fill(x + column * scale, top + row * scale, scale, scale, colour);
                }
            }
        }
        x += (font.width + font.spacing) * scale;
    }
}

Image draw_button(int width, int height, const ButtonStyle& style, const ButtonLayout& layout,
                  const PixelFont& font, const std::string& text) {
    const int b = layout.block;
    Image image(width, height);

    // Outer ring with its corners knocked off, then the bevelled rim inside it.
    image.fill(0, 0, width, height, style.edge);
    for (int cx : {0, width - b}) {
        for (int cy : {0, height - b}) {
            image.fill(cx, cy, b, b, style.corner);
        }
    }
    // The dark rim is laid over the whole inside first. The light strips then cover its top and
    // left but stop one block short, leaving the top right and bottom left blocks dark, and the
    // face later hides the middle.
    image.fill(b, b, width - 2 * b, height - 2 * b, style.rim_dark);
    image.fill(b, b, width - 3 * b, b, style.rim_light);
    image.fill(b, b, b, height - 3 * b, style.rim_light);

    // The face: bands of shade from top to bottom, on the block grid, and a shine line.
    const int face_top = 2 * b;
    const int face_height = height - 4 * b;
    const int block_rows = face_height / b;
    for (int row = 0; row < block_rows; ++row) {
        // Spreads the rows over the bands as evenly as whole rows allow: 10 rows in 3 bands give
        // rows 0-3, 4-6 and 7-9.
        int band = row * layout.bands / block_rows;
        Rgba shade = between(style.fill_top, style.fill_bottom, band, layout.bands - 1);
        image.fill(2 * b, face_top + row * b, width - 4 * b, b, shade);
    }
    image.fill(3 * b, face_top, width - 6 * b, b, style.shine);

    // The word, centred with its shadow.
    const int text_width = font.text_width(text) * layout.text_scale + layout.shadow;
    const int text_height = font.height * layout.text_scale + layout.shadow;
    const int left = (width - text_width) / 2;
    const int top = (height - text_height) / 2;
    // The shadow goes first so that the letters cover it where the two overlap.
    draw_text(image, font, text, left + layout.shadow, top + layout.shadow, layout.text_scale,
              style.text_shadow);
    draw_text(image, font, text, left, top, layout.text_scale, style.text);
    return image;
}

}  // namespace

std::vector<NamedImage> draw_buttons(const std::filesystem::path& file) {
    Description in(file);
    PixelFont font;
    bool have_font = false;
    ButtonLayout layout;
    std::map<std::string, ButtonStyle> styles;
    std::vector<NamedImage> buttons;
    in.each_statement([&](const Line& line, const std::string& key) {
        if (key == "font") {
            in.expect_words(line, 2);
            // The font's path is taken relative to the description's folder, not the working
            // directory; an absolute path replaces that folder.
            font = read_font(file.parent_path() / line.words[1]);
            have_font = true;
        } else if (key == "block" || key == "text_scale" || key == "shadow" || key == "bands") {
            in.expect_words(line, 2);
            int value = in.whole(line, line.words[1]);
            // A shadow of 0 simply lies hidden under the letters, but block is a divisor in
            // draw_button and the other two need at least 1 to draw anything.
            int minimum = key == "shadow" ? 0 : 1;
            if (value < minimum) {
                in.fail(line, "'" + key + "' must be " + std::to_string(minimum) + " or more");
            }
            // The last branch catches whatever is left, so a key added to the condition above
            // needs its own branch here or it would set bands.
            int ButtonLayout::*field = key == "block"        ? &ButtonLayout::block
                                       : key == "text_scale" ? &ButtonLayout::text_scale
                                       : key == "shadow"     ? &ButtonLayout::shadow
                                                             : &ButtonLayout::bands;
            layout.*field = value;
        } else if (key == "style") {
            in.expect_words(line, 2);
            styles[line.words[1]] = read_style(in);
        } else if (key == "button") {
            in.expect_words(line, 6);
            if (!have_font) {
                in.fail(line, "name the 'font' before the buttons");
            }
            int width = in.whole(line, line.words[2]);
            int height = in.whole(line, line.words[3]);
            auto style = styles.find(line.words[4]);
            // The iterator is dereferenced further down, so this relies on fail not returning.
            if (style == styles.end()) {
                in.fail(line, "there is no style '" + line.words[4] + "' above");
            }
            const std::string& text = line.words[5];
            for (char c : text) {
                if (!font.glyphs.contains(c)) {
                    in.fail(line, std::string("the font has no glyph '") + c + "'");
                }
            }
            // Must match the measurements in draw_button, shadow included. With the default
            // layout, a word 17 font pixels wide needs 17 * 4 + 2 = 70 pixels, and so a button at
            // least 70 + 4 * 2 = 78 wide.
            int text_width = font.text_width(text) * layout.text_scale + layout.shadow;
            int text_height = font.height * layout.text_scale + layout.shadow;
            // Six blocks is the least that keeps the shine line, width - 6 * block, from going
            // negative; the word itself must stay within the two blocks of frame on each side.
            if (width < 6 * layout.block || height < 6 * layout.block ||
                text_width > width - 4 * layout.block || text_height > height - 4 * layout.block) {
                in.fail(line, "the word does not fit inside the frame");
            }
            buttons.push_back(
                {line.words[1], draw_button(width, height, style->second, layout, font, text)});
        } else {
            return false;
        }
        return true;
    });
    return buttons;
}

}  // namespace assetgen
