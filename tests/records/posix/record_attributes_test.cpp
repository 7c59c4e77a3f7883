// A record replaced by a new file keeps everything the player's record carried: its owner, group,
// permission bits, access-control list and other extended attributes, and its other names. Where
// the new file cannot carry all of that, the record is written in place instead. Each case is a
// record set up as a player might have it, written by the ordinary user (nobody, in a child, when
// the tests run as root), and checked afterwards: the content new, everything else as it was.

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "records/highscore.hpp"
#include "support/files.hpp"
#include "support/posix/file_modes.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/player_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::inode_of;
using testing::PlayerFolder;
using testing::running_as_root;
using testing::text_of;

constexpr uid_t root = 0;
constexpr gid_t users_group = 100;  // Debian's "users", which nobody is not a member of

// An access-control list of libacl's, freed when it goes.
using Acl = std::unique_ptr<std::remove_pointer_t<acl_t>, int (*)(void*)>;

// The access-control list in its short text form, "" for none beyond the permission bits.
std::string access_list(const fs::path& path, acl_type_t type = ACL_TYPE_ACCESS) {
    const Acl acl(acl_get_file(path.c_str(), type), acl_free);
    if (!acl || acl_equiv_mode(acl.get(), nullptr) == 0) {
        return "";
    }
    const std::unique_ptr<char, int (*)(void*)> text(
        acl_to_any_text(acl.get(), nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS),
        [](void* p) { return acl_free(p); });
    return text ? text.get() : "(unreadable)";
}

void set_access_list(const fs::path& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS) {
    const Acl acl(acl_from_text(text), acl_free);
    if (!acl || acl_set_file(path.c_str(), type, acl.get()) != 0) {
        throw std::runtime_error(std::string("cannot set the access list ") + text);
    }
}

// Every extended attribute of the file, read independently of the game's own code.
std::map<std::string, std::string> extended_attributes(const fs::path& path) {
    std::map<std::string, std::string> attributes;
    std::string names(
        static_cast<std::size_t>(std::max<ssize_t>(llistxattr(path.c_str(), nullptr, 0), 0)), '\0');
    names.resize(static_cast<std::size_t>(
        std::max<ssize_t>(llistxattr(path.c_str(), names.data(), names.size()), 0)));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(256, '\0');
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        attributes.emplace(name, value);
    }
    return attributes;
}

// Everything about the record that a write must keep.
struct Kept {
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t names;
    std::string access_list;
    std::map<std::string, std::string> attributes;

    bool operator==(const Kept&) const = default;
};

void PrintTo(const Kept& kept, std::ostream* out) {
    *out << "owner " << kept.owner << ":" << kept.group << " mode " << std::oct << kept.mode
         << std::dec << ", " << kept.names << " name(s), access list \"" << kept.access_list
         << "\", " << kept.attributes.size() << " extended attribute(s)";
}

Kept kept_of(const fs::path& path) {
    struct stat entry {};
    if (stat(path.c_str(), &entry) != 0) {
        throw std::runtime_error("no record at " + path.string());
    }
    return {entry.st_uid,   entry.st_gid,      entry.st_mode & 07777,
            entry.st_nlink, access_list(path), extended_attributes(path)};
}

enum class Way { replaced, written_in_place };

struct AttributeCase {
    const char* name;
    bool needs_root;  // to hand a file to another user or group
    // Makes the record (and anything around it) in the player's folder, as root.
    std::function<void(const PlayerFolder&)> set_up;
    Way way;
};

// The player's own record of 50, with the given mode bits.
void players_record(const PlayerFolder& folder, mode_t mode) {
    std::ofstream(folder.record(), std::ios::binary) << R"({"high_score": 50})";
    PlayerFolder::hand_over(folder.record(), mode, folder.user_);
}

class RecordAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(RecordAttributes, AreAllKeptByTheWrite) {
    if (GetParam().needs_root && !running_as_root()) {
        GTEST_SKIP() << "only root can hand records to other users; CI runs the tests as root";
    }
    PlayerFolder folder;
    GetParam().set_up(folder);
    const Kept before = kept_of(folder.record());
    const ino_t inode_before = inode_of(folder.record());

    const ChildRun run = folder.save(60);

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
    EXPECT_EQ(kept_of(folder.record()), before);
    if (GetParam().way == Way::replaced) {
        EXPECT_NE(inode_of(folder.record()), inode_before) << "written in place";
    } else {
        EXPECT_EQ(inode_of(folder.record()), inode_before) << "replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordAttributes,
    ::testing::Values(
        AttributeCase{"access_list_on_the_players_own_record", false,
                      [](const PlayerFolder& folder) {
                          players_record(folder, 0640);
                          set_access_list(folder.record(), "u::rw-,u:1:rw-,g::r--,m::rw-,o::---");
                      },
                      Way::replaced},
        // Root's record that an access list lets the player write: a new file would be the
        // player's, so the record is written in place, keeping its owner and the list.
        AttributeCase{"access_list_granting_the_player_write", true,
                      [](const PlayerFolder& folder) {
                          std::ofstream(folder.record(), std::ios::binary)
                              << R"({"high_score": 50})";
                          const std::string entry = "u::rw-,u:" + std::to_string(folder.user_.uid) +
                                                    ":rw-,g::r--,m::rw-,o::---";
                          set_access_list(folder.record(), entry.c_str());
                      },
                      Way::written_in_place},
        AttributeCase{"extended_attribute_of_the_player", false,
                      [](const PlayerFolder& folder) {
                          players_record(folder, 0644);
                          const std::string value = "synced from the laptop";
                          if (setxattr(folder.record().c_str(), "user.origin", value.data(),
                                       value.size(), 0) != 0) {
                              throw std::runtime_error("cannot set an extended attribute");
                          }
                      },
                      Way::replaced},
        AttributeCase{"second_hard_link", false,
                      [](const PlayerFolder& folder) {
                          players_record(folder, 0644);
                          fs::create_hard_link(folder.record(), folder.path() / "backup.json");
                      },
                      Way::written_in_place},
        AttributeCase{"group_the_player_is_not_in", true,
                      [](const PlayerFolder& folder) {
                          players_record(folder, 0640);
                          if (chown(folder.record().c_str(), folder.user_.uid, users_group) != 0) {
                              throw std::runtime_error("cannot set the group");
                          }
                      },
                      Way::written_in_place},
        // A new file in a set-group-id folder takes the folder's group; the player's own group,
        // which the record had, is given back to it.
        AttributeCase{"set_group_id_folder_of_another_group", true,
                      [](const PlayerFolder& folder) {
                          if (chown(folder.path().c_str(), folder.user_.uid, users_group) != 0 ||
                              chmod(folder.path().c_str(), 02775) != 0) {
                              throw std::runtime_error("cannot set up the folder");
                          }
                          players_record(folder, 0644);
                      },
                      Way::replaced},
        // A new file takes the folder's default list; the record had none, and has none after.
        AttributeCase{"folder_default_access_list_the_record_lacks", false,
                      [](const PlayerFolder& folder) {
                          players_record(folder, 0644);
                          set_access_list(folder.path(), "u::rwx,u:1:rwx,g::r-x,m::rwx,o::r-x",
                                          ACL_TYPE_DEFAULT);
                      },
                      Way::replaced}),
    vexilor::testing::row_name);

// Root writing another user's record: the new file is given the record's owner.
TEST(RecordAttributesAsRoot, SomeoneElsesRecordKeepsItsOwnerAndIsReplaced) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can hand records to other users; CI runs the tests as root";
    }
    PlayerFolder folder;
    players_record(folder, 0604);
    set_access_list(folder.record(), "u::rw-,u:1:r--,g::---,m::r--,o::r--");
    const Kept before = kept_of(folder.record());
    const ino_t inode_before = inode_of(folder.record());

    const ChildRun run = testing::run_in_child([&] { save_high_score(60, folder.record()); });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
    EXPECT_EQ(kept_of(folder.record()), before);
    EXPECT_NE(inode_of(folder.record()), inode_before);
}

}  // namespace
}  // namespace vexilor
