#pragma once

#include <unistd.h>

#include <utility>

namespace vexilor {

// A file descriptor, closed when it goes.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { static_cast<void>(close()); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Takes fd in place of the one held, which is closed.
    void reset(int fd = -1) {
        static_cast<void>(close());
        fd_ = fd;
    }
    // Hands the descriptor over to another owner.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now, giving close's own result.
    int close() { return fd_ < 0 ? 0 : ::close(std::exchange(fd_, -1)); }

  private:
    int fd_;
};

}  // namespace vexilor
