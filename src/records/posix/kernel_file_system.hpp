#pragma once

namespace vexilor {

// Whether the file open as fd lies on a file system through which the kernel shows and takes
// its own state (/proc, /sys, cgroups and the like): writing one of its files is an instruction
// to the kernel, never a place for a record. False when that cannot be told.
//
// Each build links one source for it, picked by its folder: the desktop's asks the kernel
// (records/desktop/); the browser's answers false (web/), as no kernel shows itself through a
// page's file system.
bool is_kernel_file_system(int fd);

}  // namespace vexilor
