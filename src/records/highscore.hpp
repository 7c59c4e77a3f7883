#pragma once

#include <cstdint>
#include <string>

namespace vexilor {

// The record file: one JSON object whose member "high_score" holds the best score counter ever
// reached, written as exactly {"high_score": N}. A symbolic link in the record's place is
// followed, through chains and relative targets, to the file it finally names: that file is read
// and written, and the link stays a link.

// Reads the record. Never fails and never waits: a missing, unreadable or malformed file,
// anything in the record's place that is not a regular file (a folder, a named pipe, a device, a
// socket), a top-level value that is not an object, a missing member and a member that is not a
// number all give 0. A number with a fraction is rounded down and one beyond the counter's range
// is held at the nearest end (1e400 included), so that comparing it with a whole score counter
// gives the same answer as comparing the numbers themselves. A byte-order mark at the start is
// skipped. The file is read as a stream of events, so a huge or deeply nested file costs neither
// memory nor stack.
std::int64_t loading_highscore(const std::string& file_path = "highscore.json");

// Replaces the record with new_high_score, without waiting for the disk. The new text goes into a
// temporary file beside the record, which is renamed over it, keeping the record's permission
// bits (and its owner, where the player may set it), so the previous record stays whole whatever
// happens mid-write. A record the player may not write, and anything in its place that is not a
// regular file, is left exactly as it is. Only when the folder refuses a new file (no permission)
// while the record itself may be written is the record rewritten in place, which a crash midway
// can cut short. A failure prints one line "Error writing to file: " and its reason on standard
// output, removes the temporary file and returns normally.
void save_high_score(std::int64_t new_high_score, const std::string& file_path = "highscore.json");

// Flushes the record to the disk: its data, then its folder's entry for it, so that what was
// written survives a machine crash. Called when a game ends and when the program ends. With no
// record, or with something in its place that is not a regular file, it does nothing; a flush the
// disk refuses prints the same one "Error writing to file: " line.
void flush_high_score(const std::string& file_path = "highscore.json");

}  // namespace vexilor
