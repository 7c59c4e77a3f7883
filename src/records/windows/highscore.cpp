// The record kept with Windows' own calls, on wide-character paths throughout. Every write goes
// into a new file beside the record, written whole and flushed to the disk (FlushFileBuffers),
// and is then moved over the record (MoveFileExW, replacing it, with write-through): the old
// record stays whole whatever happens first, and a crash of the machine loses nothing written.
// Every copy of the game reads under a shared lock and reads, compares and writes under an
// exclusive one (RecordLock), so that a copy never lowers another's record, and never holds the
// record open while another replaces it.

#include "records/highscore.hpp"

#include <iostream>
#include <optional>
#include <string>

#include "records/record_text.hpp"
#include "records/windows/handle.hpp"
#include "records/windows/record_file.hpp"
#include "records/windows/record_lock.hpp"
#include "records/windows/system_reason.hpp"
#include "records/windows/wide_text.hpp"

namespace vexilor {

namespace {

void report_write_failure(const std::string& reason) {
    std::cout << "Error writing to file: " << reason << std::endl;
}

// Every other program may read, write, rename and delete a file the game holds open for a moment.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle open_existing(const std::wstring& path, DWORD access) {
    return Handle(CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The name the new record has between being made and being moved over the old one. Under the lock
// only one copy makes it at a time, so a file there is one left by a game killed in between, and
// is written over.
std::wstring temporary_of(const std::wstring& record) {
    const SplitPath split = split_path(record);
    return split.folder + L"." + split.name + L".vexilor-new";
}

// A name of the new file's own, for when the usual one cannot be had: without the lock (another
// copy may be making its own there) or with something else standing under it (a folder, a file
// the player may not write).
std::wstring own_temporary_of(const std::wstring& record, unsigned attempt) {
    return temporary_of(record) + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
}

// Makes the new file: under the usual name where the lock is held, under a name of its own
// otherwise. Gives its handle and name; an invalid handle with GetLastError's reason otherwise.
Handle make_temporary(const std::wstring& record, bool locked, std::wstring& name) {
    if (locked) {
        name = temporary_of(record);
        Handle made(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (made.valid() || GetLastError() != ERROR_ACCESS_DENIED ||
            GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return made;
        }
        // Something the game may not write over stands there: not the game's own leftover.
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = own_temporary_of(record, attempt);
        Handle made(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (made.valid() || GetLastError() != ERROR_FILE_EXISTS) {
            return made;
        }
    }
    return Handle();
}

// Writes text into the new file, flushes it and moves it over the record. Reports a failure, and
// leaves no new file behind.
void replace(const std::wstring& record, bool locked, const std::string& text,
             const std::string& path) {
    std::wstring name;
    Handle made = make_temporary(record, locked, name);
    if (!made.valid()) {
        return report_write_failure(describe("cannot create a file beside", path, GetLastError()));
    }
    const auto give_up = [&](const char* what, DWORD error) {
        made.close();
        DeleteFileW(name.c_str());
        report_write_failure(describe(what, path, error));
    };
    DWORD written = 0;
    if (WriteFile(made.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ==
        0) {
        return give_up("cannot write", GetLastError());
    }
    if (written != text.size()) {
        return give_up("cannot write", ERROR_DISK_FULL);
    }
    if (FlushFileBuffers(made.get()) == 0) {
        return give_up("cannot flush", GetLastError());
    }
    if (!made.close()) {
        return give_up("cannot close", GetLastError());
    }
    if (MoveFileExW(name.c_str(), record.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        // Another program holding the record open (a virus scanner, an editor) without letting
        // it be deleted: the next write tries again.
        return give_up("cannot replace", GetLastError());
    }
}

}  // namespace

std::int64_t loading_highscore(const std::string& file_path) {
    const std::optional<std::wstring> path = wide_text(file_path);
    if (!path) {
        return 0;
    }
    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 0;
    }
    // Another copy of the game may be replacing it: the lock keeps this copy from holding it open
    // meanwhile. Should that copy hold it too long, the record is read all the same.
    const RecordLock lock(*path, RecordLock::Kind::shared);
    const Handle file = open_existing(*path, GENERIC_READ);
    if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) {
        return 0;
    }
    return read_record(file.get()).record;
}

void save_high_score(std::int64_t new_high_score, const std::string& file_path) {
    const std::string text = written_form(new_high_score);
    const std::optional<std::wstring> path = wide_text(file_path);
    if (!path) {
        return report_write_failure(describe("cannot write", file_path, GetLastError()));
    }

    // Read, compare and write under the lock, so that two copies of the game never lower each
    // other's record.
    const RecordLock lock(*path, RecordLock::Kind::exclusive);
    if (lock.outcome() == RecordLock::Outcome::busy ||
        lock.outcome() == RecordLock::Outcome::failed) {
        return report_write_failure(describe("cannot lock the folder of", file_path, lock.error()));
    }

    const DWORD attributes = GetFileAttributesW(path->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return report_write_failure(describe("cannot reach", file_path, error));
        }
        // No record yet: the first write makes it (or, in a missing folder, says why not).
    } else {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return report_write_failure("cannot replace " + file_path + ": a folder stands there");
        }
        // A read-only record is kept as it is, as Windows keeps it from every program that would
        // write it (Wine, run as root, would let the game write it).
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return report_write_failure(describe("cannot write", file_path, ERROR_ACCESS_DENIED));
        }
        // Opened for writing as well, so that a record the player may not write (kept from the
        // player by its access list) is found out before anything is made.
        Handle record = open_existing(*path, GENERIC_READ | GENERIC_WRITE);
        if (!record.valid()) {
            // Either writing alone is refused (another program holding the record lets others
            // read it only), or reading too: a record the game cannot read (held open without
            // sharing, or kept from the player) may be higher than this one, and is never
            // written blind.
            const DWORD error = GetLastError();
            const bool readable = open_existing(*path, GENERIC_READ).valid();
            return report_write_failure(
                describe(readable ? "cannot write" : "cannot read", file_path, error));
        }
        if (GetFileType(record.get()) != FILE_TYPE_DISK) {
            return report_write_failure("cannot replace " + file_path + ": not a regular file");
        }
        const RecordReading stored = read_record(record.get());
        if (stored.failed()) {
            return report_write_failure(
                describe("cannot read", file_path, static_cast<unsigned long>(stored.error)));
        }
        if (stored.record >= new_high_score) {
            return;  // another copy has kept a record as high or higher: nothing failed
        }
    }
    replace(*path, lock.outcome() == RecordLock::Outcome::held, text, file_path);
}

void flush_high_score(const std::string&) {
    // Every write was flushed to the disk before it was moved over the record, and the move
    // itself written through: nothing is left to flush.
}

}  // namespace vexilor
