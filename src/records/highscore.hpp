#pragma once

#include <cstdint>
#include <string>

namespace vexilor {

// The record file: one JSON object whose member "high_score" holds the best score counter ever
// reached, written as exactly {"high_score": N}. Several copies of the game may keep one record:
// each reads it under a shared lock on the folder that holds it (or on a lock file beside it, where
// the folder may not be read), and reads, compares and writes it under an exclusive one, so that a
// copy never lowers the record another has written and never reads one half-written (FolderLock). A
// symbolic link in the record's place is followed by the kernel to the file it leads to, which is
// read and written; the link stays a link.

// Reads the record (see read_record for what a text gives). Never fails and never waits long: a
// missing, unreadable or malformed file and anything in the record's place that is not a regular
// file (a folder, a named pipe, a device, a socket), which is never opened, give 0.
std::int64_t loading_highscore(const std::string& file_path = "highscore.json");

// Keeps new_high_score as the record, unless the record on the disk is already as high (another
// copy's), without waiting for the disk. The new text goes into a new file in the record's folder,
// unnamed until it is whole where the file system allows, which then takes the record's owner,
// group, permission bits, access list and other extended attributes and is renamed over it: the
// previous record stays whole whatever happens first. Where the new file cannot carry all of
// that, or the record has a second name, stands in a folder that refuses new files, is a mount
// point of its own or is reached through a link whose real folder only a missing /proc could
// tell, the record is written over in place instead, in one write that a reader under the lock
// finds whole, old or new; a write the disk cuts short (a full disk, a file size limit, whose
// signal is ignored) has what it changed put back. A record the player may not write, one the
// player may not read (which may hold a record higher than this one: it is never written blind),
// a file of the kernel's own file systems and anything in its place that is not a regular file
// are left exactly as they are. A failure (a busy lock among them) prints one line "Error writing
// to file: " and its reason on standard output, leaves the record whole and returns normally.
void save_high_score(std::int64_t new_high_score, const std::string& file_path = "highscore.json");

// Flushes the record to the disk: its data, then its folder's entry for it, so that what was
// written survives a machine crash. Called when a game ends, and when the program ends if the run
// has written the record. With no record, or with something in its place that is not a regular
// file (which is not opened), it does nothing; a flush the disk refuses prints the same one "Error
// writing to file: " line.
void flush_high_score(const std::string& file_path = "highscore.json");

}  // namespace vexilor
