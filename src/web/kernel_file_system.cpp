// A web page's file system is the page's own: no kernel shows itself through it.

#include "records/posix/kernel_file_system.hpp"

namespace vexilor {

bool is_kernel_file_system(int) {
    return false;
}

}  // namespace vexilor
