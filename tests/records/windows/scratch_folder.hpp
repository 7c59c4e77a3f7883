// What the Windows record tests share: a scratch folder of their own, plain looks at the files
// in it through Windows' wide-character calls, and other copies of the test program started as
// real processes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexilor::testing {

// A new folder in the temporary folder, named name (any letters) inside a folder of a name of its
// own, made the working folder for as long as it lives and then removed with all it holds.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::wstring& name = L"game");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path record() const { return path_ / L"highscore.json"; }
    // The folder's path in UTF-8, as the game names files.
    std::string utf8_path() const;

    // Takes away the player's right to add files to the folder: its Unix permission bits, which
    // Wine honours, through the Unix chmod that Wine starts. False when the folder still takes
    // new files (not under Wine, or run as root, whom permission bits do not stop). Given back
    // when the folder goes.
    bool refuse_new_files();

  private:
    std::filesystem::path path_;
    std::filesystem::path top_;
    std::filesystem::path previous_;
    bool refused_ = false;
};

// Everything the file holds, read with every kind of sharing allowed; "" when it cannot be read.
std::string text_of(const std::filesystem::path& path);
// Makes the file hold exactly text.
void write_text(const std::filesystem::path& path, const std::string& text);
// The names the folder holds, in UTF-8, sorted.
std::vector<std::string> entries_of(const std::filesystem::path& folder);
// The names the folder holds after writes of the record in it: the record and its lock file.
std::vector<std::string> record_and_lock_file();

// What another copy of the test program did: its exit status and everything it printed.
struct CopyRun {
    unsigned long status = 0;
    std::string output;
};

// Another copy of this test program, a real process started in folder with arguments (the copy
// modes of main.cpp), its standard output caught through a pipe that a thread of its own reads
// all along, so that a copy never waits to print (with the record's lock held) while the test
// waits for another.
class OtherCopy {
  public:
    OtherCopy(const std::filesystem::path& folder, const std::wstring& arguments);
    ~OtherCopy();
    OtherCopy(const OtherCopy&) = delete;
    OtherCopy& operator=(const OtherCopy&) = delete;

    // Reads what it prints until it prints line (a line of its own), and gives whether it did.
    bool wait_for_line(const std::string& line);
    // Reads everything it prints until it ends, and gives how it ended.
    CopyRun finish();

  private:
    void* process_ = nullptr;
    void* output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string seen_;
    bool ended_ = false;
};

// Whether the running program runs under Wine.
bool under_wine();

}  // namespace vexilor::testing
