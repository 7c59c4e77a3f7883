#pragma once

#include <map>
#include <optional>
#include <string>

namespace vexilor {

// A file's extended attributes, by name: its access-control list (system.posix_acl_access), a
// security label (security.selinux), the player's own (user.*) and any other the file system
// keeps and shows.
using FileAttributes = std::map<std::string, std::string>;

// The attributes of the open file fd, or nothing when they cannot be listed or read. A file
// system without extended attributes gives none.
std::optional<FileAttributes> attributes_of(int fd);

// Gives the open file fd the attributes `wanted`: sets those it lacks or holds otherwise and
// removes those it has beyond them, as far as the file system and the player's rights allow.
// Whether it then carries exactly `wanted` is for the caller to ask again.
void give_attributes(int fd, const FileAttributes& wanted);

}  // namespace vexilor
