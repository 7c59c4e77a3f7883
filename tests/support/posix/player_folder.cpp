/*
 * Sets up a folder under /tmp owned by the ordinary user and saves a high score in it from a child
 * process running as that user.
 */
#include "support/posix/player_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "records/highscore.hpp"

namespace vexilor::testing {

namespace fs = std::filesystem;

PlayerFolder::PlayerFolder() {
    std::string pattern = "/tmp/vexilor-player-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder under /tmp");
    }
    path_ = pattern;
    // mkdtemp makes the folder with mode 0700, so it is opened to other users here.
    hand_over(path_, 0755, user_);
}

PlayerFolder::~PlayerFolder() {
    // A test may have taken the folder's write permission away, which would stop the removal.
    chmod(path_.c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void PlayerFolder::hand_over(const fs::path& path, mode_t mode, const OrdinaryUser& owner) {
    if (chown(path.c_str(), owner.uid, owner.gid) != 0 || chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot hand over " + path.string());
    }
}

ChildRun PlayerFolder::save(std::int64_t record) const {
    return run_as_ordinary_user([&] {
        // Only the child changes folder, so the test program's working folder stays put.
        if (chdir(path_.c_str()) != 0) {
            throw std::runtime_error("cannot enter the folder");
        }
        save_high_score(record);
    });
}

}  // namespace vexilor::testing
