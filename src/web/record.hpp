#pragma once

#include <optional>
#include <string>

namespace vexilor {

// Keeps the record beyond the page (the browser build only). The game reads and writes its
// record file as on the desktop, in the page's file system in memory; after every pass in which
// the file's text changed, this tells the page's record store (record_store.js), which keeps the
// file's text in the origin's IndexedDB, never lowering a higher record kept by another tab.
// Between passes the store brings a higher record kept there into the file, and writes the
// file's record again until storage holds it: a text handed here while storage failed is not
// lost. When the game cannot go on, the page hands the file's text itself (status.js). The store
// ranks texts with the game's own reader, through vexilor_compare_records (record.cpp).
class BrowserRecord {
  public:
    explicit BrowserRecord(std::string file);

    // After a pass: tells the store when the file's text changed.
    void after_pass();

  private:
    std::string file_;
    std::optional<std::string> handed_;
};

}  // namespace vexilor
