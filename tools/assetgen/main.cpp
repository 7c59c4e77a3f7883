// assetgen: draws the game's pictures and makes its sounds from the descriptions in tools/art
// and tools/sounds. The same descriptions always give the same bytes.
//
//   assetgen [--from TOOLS_DIR] OUT_DIR

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "buttons.hpp"
#include "pixel_art.hpp"
#include "scene.hpp"
#include "sound.hpp"

namespace fs = std::filesystem;

namespace assetgen {
namespace {

// A finished file held in memory, with the text write_all prints beside its name.
struct Output {
    std::vector<std::uint8_t> bytes;
    std::string summary;
};

using Outputs = std::map<std::string, Output>;

// The files of a folder with the given extension, in name order.
std::vector<fs::path> files_with(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    // A directory iterator gives entries in no set order; sorting makes the run, and the first
    // error it meets, the same on different machines.
    std::sort(files.begin(), files.end());
    return files;
}

// Each output name passes through here before it becomes a path under the output folder.
// "sub/a.png" is accepted, and write_all makes the folder; "../a.png", "sub/../a.png" and absolute
// paths are refused.
void add(Outputs& outputs, const fs::path& source, const std::string& name, Output output) {
    fs::path relative(name);
    if (name.empty() || relative.is_absolute() ||
        std::any_of(relative.begin(), relative.end(),
                    [](const fs::path& p) { return p == ".."; })) {
        throw std::runtime_error(source.string() + ": '" + name +
                                 "' is not a file name inside the output folder");
    }
    // emplace leaves an existing entry alone and reports false, so a repeated name stops the run
    // instead of replacing the earlier picture or sound.
    if (!outputs.emplace(name, std::move(output)).second) {
        throw std::runtime_error(source.string() + ": another description also makes " + name);
    }
}

std::string size_text(const Image& image) {
    return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

// The game tests hits against whole pictures, so a sprite may not carry clear borders.
void add_sprite(Outputs& outputs, const fs::path& source, const std::string& name,
                const Image& image) {
    int margin = image.widest_clear_margin();
    // Measured on the finished picture, after scaling: one clear column of cells is 1 pixel at
    // scale 1 and passes, but 2 pixels at scale 2 and is refused.
    if (margin > 1) {
        throw std::runtime_error(source.string() + ": " + name + " has a clear border " +
                                 std::to_string(margin) +
                                 " pixels wide; crop the art to at most 1 pixel");
    }
    add(outputs, source, name, {encode_png(image), size_text(image)});
}

// Builds the whole set in memory before anything is written, so a faulty description stops the run
// with the output folder untouched. All kinds share one map, which is how a name used by both a
// sprite and a scene is caught.
Outputs generate(const fs::path& tools) {
    Outputs outputs;
    const fs::path art = tools / "art";
    for (const fs::path& file : files_with(art, ".art")) {
        PixelArt sprite = read_pixel_art(file);
        add_sprite(outputs, file, sprite.output, sprite.picture());
    }
    for (const fs::path& file : files_with(art, ".buttons")) {
        for (const NamedImage& button : draw_buttons(file)) {
            add_sprite(outputs, file, button.output, button.image);
        }
    }
    for (const fs::path& file : files_with(art, ".scene")) {
        for (const NamedImage& scene : compose_scene(file)) {
            // Scenes go straight to add, without the clear border check that sprites and buttons
            // get.
            add(outputs, file, scene.output, {encode_png(scene.image), size_text(scene.image)});
        }
    }
    for (const fs::path& file : files_with(tools / "sounds", ".snd")) {
        Recipe recipe = read_recipe(file);
        std::vector<std::int16_t> samples = synthesize(recipe);
        // Nothing may click: the fades must bring both ends down to silence.
        const int quiet = 16;
        // Samples are 16-bit, and the limit is inclusive: 16 or -16 at an end passes, 17 does not.
        if (std::abs(samples.front()) > quiet || std::abs(samples.back()) > quiet) {
            throw std::runtime_error(file.string() + ": the sound does not start and end silent");
        }
        char summary[96];
        std::snprintf(summary, sizeof summary, "%.3f s, peak %.2f dBFS",
                      static_cast<double>(samples.size()) / sample_rate, peak_dbfs(samples));
        add(outputs, file, recipe.output, {encode_wav(samples), summary});
    }
    return outputs;
}

void write_all(const Outputs& outputs, const fs::path& folder) {
    // The map is ordered by name, so the printed list is too, whatever kind of description made
    // each file.
    for (const auto& [name, output] : outputs) {
        fs::path file = folder / name;
        // Does nothing when the folder is already there, so a second run writes over the first.
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(output.bytes.data()),
                  static_cast<std::streamsize>(output.bytes.size()));
        // A failed open leaves the stream in a failed state through the write, so this one test
        // covers both.
        if (!out) {
            throw std::runtime_error(file.string() + ": cannot be written");
        }
        std::printf("%-22s %s\n", name.c_str(), output.summary.c_str());
    }
}

}  // namespace
}  // namespace assetgen

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#ifdef VEXILOR_ASSETGEN_SOURCES
    // A build may set the default description folder through this macro; otherwise it is "tools"
    // under the current directory. --from replaces either.
    fs::path tools = VEXILOR_ASSETGEN_SOURCES;
#else
    fs::path tools = "tools";
#endif
    if (args.size() == 3 && args[0] == "--from") {
        tools = args[1];
        // Drops the option and its value so that OUT_DIR is args[0] in both forms of the command.
        args.erase(args.begin(), args.begin() + 2);
    }
    // A leading '-' is refused so that a mistyped option does not become the name of an output
    // folder.
    if (args.size() != 1 || args[0].starts_with("-")) {
        std::fprintf(stderr, "usage: assetgen [--from TOOLS_DIR] OUT_DIR\n");
        return 2;
    }
    try {
        // generate has to return before write_all starts. A failure in either prints its message
        // and exits with 1, apart from the 2 used for a wrong command line.
        assetgen::write_all(assetgen::generate(tools), args[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
