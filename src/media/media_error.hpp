#pragma once

#include <stdexcept>
#include <string>

namespace vexilor {

// The media layer could not start, or could not load a file the game cannot run without.
class MediaError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The platform's description of its last failure.
std::string last_media_error();

}  // namespace vexilor
