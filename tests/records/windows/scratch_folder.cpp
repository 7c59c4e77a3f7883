/*
 * Gives the Windows record tests a throwaway folder to work in, helpers that read, write and list
 * files there, and a second process of the same test program. ScratchFolder moves the whole
 * process into its folder, so relative names such as highscore.json resolve there until the
 * destructor moves back and deletes the tree. Taking away write rights goes through Wine and a
 * Unix shell, with a marker file as the signal that the change is done. OtherCopy starts the
 * program with a pipe as its output, and a thread gathers that text under a mutex for
 * wait_for_line and finish.
 */
#include "records/windows/scratch_folder.hpp"

#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>

namespace vexilor::testing {

namespace fs = std::filesystem;

namespace {

// Lets other handles read, write, rename or delete the file while a helper here has it open, so
// looking at the record does not itself block a copy that is replacing it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using UnixName = char* (*)(const wchar_t*);

// Wine's own call for the Unix path of a Windows one; nothing outside Wine.
UnixName unix_name_call() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) {
        return nullptr;
    }
    // GetProcAddress gives null where the export does not exist, and the casts keep it null;
    // under_wine and unix_path_of both rely on that.
    return reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// Starts a Unix program through Wine, which runs a Unix executable named in a command line as a
// process of its own, though without a handle that tells when it ends: whether it started.
bool start_unix(const std::wstring& command_line) {
    // CreateProcessW may modify the command line it is given, so it gets a writable copy.
    std::wstring line = command_line;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                       &process) == 0) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Whether a new file can be made in folder now (none is left there).
bool takes_new_files(const fs::path& folder) {
    const std::wstring probe = (folder / L".probe").wstring();
    // CREATE_NEW fails if the name already exists, so a leftover probe would read as a refusal;
    // hence the delete below.
    const HANDLE made = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(made);
    DeleteFileW(probe.c_str());
    return true;
}

// The Unix path of a Windows one, through Wine; "" outside Wine.
std::wstring unix_path_of(const fs::path& path) {
    const UnixName unix_name = unix_name_call();
    char* name = unix_name != nullptr ? unix_name(path.wstring().c_str()) : nullptr;
    if (name == nullptr) {
        return L"";
    }
    // Copied before the buffer, which Wine allocates on the process heap, is freed.
    const std::string unix_path = name;
    HeapFree(GetProcessHeap(), 0, name);
    // With -1 as the length the count includes the terminating null: "/tmp" gives 5, and the
    // resize below cuts the string back to 4.
    const int length = MultiByteToWideChar(CP_UTF8, 0, unix_path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, unix_path.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// chmod with mode on folder, through Wine, and then a file made in done_folder to say it is
// done, which is waited for (10 s at most) and removed. Whether the folder then takes new files
// as writable says.
bool change_mode(const fs::path& folder, const fs::path& done_folder, const wchar_t* mode,
                 bool writable) {
    // The marker goes in done_folder because folder itself may refuse new files once its mode has
    // changed. The && below makes it appear only if chmod succeeded; otherwise the loop runs out
    // and the result is false.
    const fs::path done = done_folder / L".mode-changed";
    const std::wstring unix_folder = unix_path_of(folder);
    const std::wstring unix_done = unix_path_of(done);
    if (unix_folder.empty() || unix_done.empty() ||
        !start_unix(L"/bin/sh -c \"chmod " + std::wstring(mode) + L" '" + unix_folder +
                    L"' && touch '" + unix_done + L"'\"")) {
        return false;
    }
    for (int look = 0; look < 1000; ++look) {
        if (GetFileAttributesW(done.wstring().c_str()) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileW(done.wstring().c_str());
            // The mode alone proves nothing, since root can still create files in a 0555 folder,
            // so a real file is tried.
            return takes_new_files(folder) == writable;
        }
        Sleep(10);
    }
    return false;
}

}  // namespace

bool under_wine() {
    return unix_name_call() != nullptr;
}

ScratchFolder::ScratchFolder(const std::wstring& name) : previous_(fs::current_path()) {
    static constexpr wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 draw(seed());
    for (int attempt = 0; attempt < 100 && top_.empty(); ++attempt) {
        std::wstring own = L"vexilor-test-";
        for (int i = 0; i < 6; ++i) {
            // std::size counts the array's terminating null, so one is taken off: 36 characters,
            // indices 0 to 35.
            own += letters[draw() % (std::size(letters) - 1)];
        }
        // create_directory returns false when the folder already exists, so a name in use leads to
        // another draw and never to a shared folder.
        if (fs::create_directory(fs::temp_directory_path() / own)) {
            top_ = fs::temp_directory_path() / own;
        }
    }
    if (top_.empty()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = top_ / name;
    fs::create_directory(path_);
    fs::current_path(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // Windows does not remove a folder that is a process's current one, so the process leaves
    // first.
    fs::current_path(previous_, ignored);
    // Entries cannot be deleted from a folder that refuses writes, so the rights come back before
    // the removal.
    if (refused_) {
        change_mode(path_, top_, L"0755", true);
    }
    for (const auto& entry : fs::recursive_directory_iterator(top_, ignored)) {
        // A file with the read-only attribute can refuse deletion, and a test may have failed
        // before clearing it.
        SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(top_, ignored);
}

std::string ScratchFolder::utf8_path() const {
    const std::u8string name = path_.u8string();
    return {name.begin(), name.end()};
}

bool ScratchFolder::refuse_new_files() {
    refused_ = change_mode(path_, top_, L"0555", false);
    return refused_;
}

// A file that cannot be opened and an empty one both give "".
std::string text_of(const fs::path& path) {
    const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ, share_all, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "";
    }
    std::string text;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) != 0 && got > 0) {
        text.append(block, got);
    }
    CloseHandle(file);
    return text;
}

void write_text(const fs::path& path, const std::string& text) {
    const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, share_all, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot write " + path.string());
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> record_and_lock_file() {
    // Must stay in the sorted order entries_of returns: '.' comes before 'h'.
    return {".highscore.json.vexilor-lock", "highscore.json"};
}

OtherCopy::OtherCopy(const fs::path& folder, const std::wstring& arguments) {
    std::wstring program(MAX_PATH, L'\0');
    // The call returns the length without the null, which trims the buffer to the path.
    program.resize(GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof inherited;
    inherited.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, &inherited, 0) == 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    // Both ends were created inheritable; the child needs only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdOutput = write_end;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // The quotes keep a program path with spaces as one argument, so the mode arrives as argv[1]
    // and main sees argc equal to 2.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    // Wine was seen to refuse a start now and then while the machine was busy with other runs:
    // a few tries, a moment apart.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && started == 0; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 folder.wstring().c_str(), &start, &process);
        error = GetLastError();
    }
    // While this process kept its own write end open, ReadFile would never report the end of the
    // pipe and the reader thread would not finish.
    CloseHandle(write_end);
    if (started == 0) {
        CloseHandle(read_end);
        throw std::runtime_error("cannot start another copy of the test program: error " +
                                 std::to_string(error));
    }
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    output_ = read_end;
    // Started last, once output_ is set. It drains the pipe all the time, so the copy does not
    // stall on a full one, and it takes the mutex only after a read returns, leaving waiters free
    // meanwhile.
    reader_ = std::thread([this] {
        char block[4096];
        DWORD got = 0;
        while (ReadFile(output_, block, sizeof block, &got, nullptr) != 0 && got > 0) {
            const std::lock_guard<std::mutex> hold(mutex_);
            seen_.append(block, got);
            changed_.notify_all();
        }
        const std::lock_guard<std::mutex> hold(mutex_);
        // Wakes a waiter whose line never came, so that wait_for_line returns false instead of
        // hanging.
        ended_ = true;
        changed_.notify_all();
    });
}

OtherCopy::~OtherCopy() {
    // Ending a copy that still runs closes its write end, which lets the reader's ReadFile return
    // and the join complete. The handles are closed only after that, as the thread still uses
    // output_.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 1);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    CloseHandle(process_);
    CloseHandle(output_);
}

bool OtherCopy::wait_for_line(const std::string& line) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The line feed is part of the search, so a line that has arrived only in part does not count.
    // Output seen before the call does, as the condition is tested before any waiting.
    changed_.wait(hold, [&] { return ended_ || seen_.find(line + "\n") != std::string::npos; });
    return seen_.find(line + "\n") != std::string::npos;
}

// Call it once only: a second join on the same thread throws. The join returns when the pipe ends,
// after which seen_ is complete and needs no lock; the wait then makes sure the exit code is the
// final one.
CopyRun OtherCopy::finish() {
    reader_.join();
    WaitForSingleObject(process_, INFINITE);
    CopyRun run;
    GetExitCodeProcess(process_, &run.status);
    run.output = seen_;
    return run;
}

}  // namespace vexilor::testing
