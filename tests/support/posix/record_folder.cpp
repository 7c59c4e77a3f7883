/*
 * Builds a folder with a record file whose permissions steer the game towards one of two ways of
 * writing. The constructor makes the folder, writes the record and then hands both over through
 * prepare_for_ordinary_user, which also serves folders made elsewhere.
 */
#include "support/posix/record_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/posix/file_modes.hpp"

namespace vexilor::testing {

namespace fs = std::filesystem;

const char* name_of(WritePath path) {
    return path == WritePath::renamed ? "renamed" : "in_place";
}

void PrintTo(WritePath path, std::ostream* out) {
    *out << name_of(path);
}

void prepare_for_ordinary_user(const fs::path& folder, const fs::path& record, WritePath path,
                               mode_t record_mode) {
    const OrdinaryUser user = ordinary_user();
    // The record is the player's; a folder that refuses new files stays with whoever made it.
    const bool folder_is_the_players = path == WritePath::renamed;
    // Owners change before modes, and the folder comes last: 0755 lets its owner add files, while
    // 0555 gives nobody but root that right.
    if (chown(record.c_str(), user.uid, user.gid) != 0 || chmod(record.c_str(), record_mode) != 0 ||
        (folder_is_the_players && chown(folder.c_str(), user.uid, user.gid) != 0) ||
        chmod(folder.c_str(), folder_is_the_players ? 0755 : 0555) != 0) {
        throw std::runtime_error("cannot hand " + folder.string() + " to the ordinary user");
    }
}

RecordFolder::RecordFolder(WritePath path, const std::string& record_text, mode_t record_mode) {
    std::string pattern = "/tmp/vexilor-record-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder under /tmp");
    }
    path_ = pattern;
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the record's owner and mode change.
    std::ofstream(record(), std::ios::binary) << record_text;
    prepare_for_ordinary_user(path_, record(), path, record_mode);
}

RecordFolder::~RecordFolder() {
    // A 0555 folder does not let an ordinary user delete what it holds, so write permission comes
    // back before the removal.
    chmod(path_.c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string RecordFolder::record_text() const {
    return readable_text_of(record());
}

std::vector<std::string> RecordFolder::entries() const {
    return entries_of(path_);
}

}  // namespace vexilor::testing
