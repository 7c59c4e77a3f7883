// The browser's file system keeps no extended attributes, and emscripten's C library declares
// the calls without making them: here they answer as on any such file system, so the record's
// code (which carries a record's attributes over to its new file) runs unchanged in a page.

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

extern "C" {

ssize_t flistxattr(int, char*, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t fgetxattr(int, const char*, void*, size_t) {
    errno = ENOTSUP;
    return -1;
}

int fsetxattr(int, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}

int fremovexattr(int, const char*) {
    errno = ENOTSUP;
    return -1;
}

}  // extern "C"
