#pragma once

#include <sys/stat.h>

#include <string>

#include "records/posix/descriptor.hpp"

namespace vexilor {

// Where a record lives, as the kernel finds it: any symbolic links in its place are followed by
// the kernel itself, so that its protections apply (fs.protected_symlinks in shared folders), and
// the folder and name of the file actually opened are read back from /proc/self/fd. Without /proc
// (a chroot, a sandbox) the links in the name are followed one by one instead, and the result
// taken where it names the file opened; only where even that fails (the links changed meanwhile)
// do the link's own folder and name stand for it.
struct RecordPlace {
    // What went wrong, for the error line ("cannot replace highscore.json: Is a directory");
    // empty when the record was found, or found missing.
    std::string failure;
    // The open record, or an invalid descriptor when there is none yet.
    Descriptor file;
    struct stat entry {};
    // For Access::write, whether the file belongs to one of the kernel's own file systems (proc,
    // sysfs, cgroup, debugfs and the like), where a write is an instruction to the kernel.
    bool kernel_file = false;
    // A missing record that a symbolic link names: the link leads to where it is to be made.
    bool dangling_link = false;
    // A record reached through a symbolic link whose target's folder could not be found (no /proc,
    // and the links changed while they were followed): folder and name are the link's, and
    // replacing them would replace the link.
    bool behind_unresolved_link = false;
    // The folder that holds the file (or would), and the file's name in it.
    std::string folder;
    std::string name;

    bool exists() const { return file.valid(); }
};

enum class Access { read, write };

// A failure as the error line tells it: what could not be done to path, and the kernel's reason
// for the errno value error ("cannot write highscore.json: Permission denied").
std::string describe(const std::string& what, const std::string& path, int error);

// Finds the record named path and opens it, asking first what stands there: only a regular file
// is ever opened, without waiting (a named pipe or a device is never opened at all, as some act
// on being opened). For Access::write it is opened for reading and writing: a record the player
// may write but not read is a failure ("cannot read"), as the game cannot know what it would
// overwrite. A refusal is a failure with the kernel's own reason.
RecordPlace find_record(const std::string& path, Access access);

}  // namespace vexilor
