/*
 * Reads a whole record file byte for byte, telling a missing file (nullopt) from an empty one
 * (empty string).
 */
#include "replay/replay.hpp"

#include <fstream>
#include <sstream>

namespace vexilor {

std::optional<std::string> read_record_file(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace vexilor
