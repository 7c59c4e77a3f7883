#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/posix/ordinary_user.hpp"

namespace vexilor::testing {

// A folder under /tmp that the ordinary user can reach, owned by that user, removed with all it
// holds when it goes.
class PlayerFolder {
  public:
    PlayerFolder();
    ~PlayerFolder();
    PlayerFolder(const PlayerFolder&) = delete;
    PlayerFolder& operator=(const PlayerFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path record() const { return path_ / "highscore.json"; }

    // Gives path to owner with the given mode bits.
    static void hand_over(const std::filesystem::path& path, mode_t mode,
                          const OrdinaryUser& owner);

    // The game's write as the ordinary user, run in the folder as the game runs in its own.
    ChildRun save(std::int64_t record) const;

    const OrdinaryUser user_ = ordinary_user();

  private:
    std::filesystem::path path_;
};

}  // namespace vexilor::testing
