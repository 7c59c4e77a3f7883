/*
 * Asks which kind of file system holds an open descriptor and looks its magic number up in a fixed
 * list of kernel-made ones.
 */
#include "records/posix/kernel_file_system.hpp"

#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <array>

namespace vexilor {

bool is_kernel_file_system(int fd) {
    struct statfs facts {};
    // A failed query gives the same answer as an ordinary file system.
    if (fstatfs(fd, &facts) != 0) {
        return false;
    }
    constexpr std::array<unsigned long, 15> kernel_kinds{
        PROC_SUPER_MAGIC, SYSFS_MAGIC,        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
        DEBUGFS_MAGIC,    TRACEFS_MAGIC,      SECURITYFS_MAGIC,   SELINUX_MAGIC,
        SMACK_MAGIC,      BPF_FS_MAGIC,       PSTOREFS_MAGIC,     EFIVARFS_MAGIC,
        BINFMTFS_MAGIC,   DEVPTS_SUPER_MAGIC, 0x73636673 /* configfs */};
    // The type of f_type differs between architectures, so it is brought to the list's element
    // type before comparing.
    const auto kind = static_cast<unsigned long>(facts.f_type);
    return std::find(kernel_kinds.begin(), kernel_kinds.end(), kind) != kernel_kinds.end();
}

}  // namespace vexilor
