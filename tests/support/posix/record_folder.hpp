#pragma once

#include <sys/types.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/posix/ordinary_user.hpp"

namespace vexilor::testing {

// How the game writes a record in a folder: by a new file renamed over it, or over the old text in
// place where the folder refuses the player new files.
enum class WritePath { renamed, in_place };
const char* name_of(WritePath path);
void PrintTo(WritePath path, std::ostream* out);

// A folder under /tmp holding a record "highscore.json" that the ordinary user owns and may write,
// for the game to write as that user (run_as_ordinary_user) along the given path: for
// WritePath::renamed a folder the ordinary user owns (0755); for WritePath::in_place one the
// ordinary user may enter and read but not add to (0555, root's when the tests run as root).
// The record has the mode record_mode. Removed with all it holds when it goes.
class RecordFolder {
  public:
    RecordFolder(WritePath path, const std::string& record_text, mode_t record_mode = 0644);
    ~RecordFolder();
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path record() const { return path_ / "highscore.json"; }
    // The record's text, read even when its mode lets nobody read it.
    std::string record_text() const;
    // The names the folder holds, sorted.
    std::vector<std::string> entries() const;

  private:
    std::filesystem::path path_;
};

// Makes a folder the ordinary user may enter and read and, for WritePath::renamed, add to; and
// gives it and the record in it to that user: the set-up of RecordFolder, for a folder made
// elsewhere (a GameDir). The record must exist.
void prepare_for_ordinary_user(const std::filesystem::path& folder,
                               const std::filesystem::path& record, WritePath path,
                               mode_t record_mode = 0644);

}  // namespace vexilor::testing
