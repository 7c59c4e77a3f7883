#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vexilor::testing {

// A fresh temporary folder holding the game's data files, made the working directory for as
// long as it lives, as the game expects to be run.
class GameDir {
  public:
    // with_data: copy the pictures, sounds and font in; without, the folder starts empty.
    explicit GameDir(bool with_data = true);
    ~GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder the build leaves the game and its data files in.
    static std::filesystem::path data_dir();

    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The record file as the game writes it, exactly {"high_score": N}: gives N, or nothing when the
// text is in any other form (cut short, padded, a leading zero).
std::optional<std::int64_t> written_record(const std::string& text);
// And the other way round: the text the game writes for the record N.
std::string written_text_of(std::int64_t record);

}  // namespace vexilor::testing
