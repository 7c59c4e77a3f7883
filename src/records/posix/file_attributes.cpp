/*
 * Copies extended attributes from one open file to another by way of an in-memory map.
 * attributes_of lists the names, then reads each value through read_sized, and gives the whole set
 * or nothing. give_attributes takes the same snapshot of the target and changes only what differs
 * from it. Its failed calls go unreported, so carry_over in highscore.cpp reads the target again
 * and compares the maps.
 */
#include "records/posix/file_attributes.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vexilor {

namespace {

// Reads what a size-query-then-fill pair of calls gives, growing the buffer when the value grew
// in between. Nothing on failure; an empty string when the file system keeps no attributes.
template <typename Call>
std::optional<std::string> read_sized(Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return std::string();
            }
            return std::nullopt;
        }
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = call(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        // ERANGE means the value outgrew the buffer after the size query, so the next round asks
        // for the size afresh.
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileAttributes> attributes_of(int fd) {
    const std::optional<std::string> names =
        read_sized([fd](char* out, std::size_t size) { return flistxattr(fd, out, size); });
    if (!names) {
        return std::nullopt;
    }
    FileAttributes attributes;
    for (std::size_t at = 0; at < names->size();) {
        const std::string name(names->c_str() + at);
        // The list is names each ended by a NUL: for "user.a\0user.b\0", at goes 0, 7, 14 and
        // stops at the size.
        at += name.size() + 1;
        const std::optional<std::string> value = read_sized(
            [&](char* out, std::size_t size) { return fgetxattr(fd, name.c_str(), out, size); });
        if (!value) {
            if (errno == ENODATA) {
                continue;  // removed since it was listed
            }
            return std::nullopt;
        }
        attributes.emplace(name, *value);
    }
    return attributes;
}

void give_attributes(int fd, const FileAttributes& wanted) {
    const std::optional<FileAttributes> held = attributes_of(fd);
    if (!held) {
        return;
    }
    for (const auto& [name, value] : *held) {
        if (!wanted.contains(name)) {
            static_cast<void>(fremovexattr(fd, name.c_str()));
        }
    }
    for (const auto& [name, value] : wanted) {
        const auto same = held->find(name);
        // An equal value is not set again, so an attribute the player may not set does no harm
        // when it already matches.
        if (same == held->end() || same->second != value) {
            static_cast<void>(fsetxattr(fd, name.c_str(), value.data(), value.size(), 0));
        }
    }
}

}  // namespace vexilor
