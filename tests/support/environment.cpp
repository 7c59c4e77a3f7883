/*
 * Sets and removes environment variables through the call each platform offers.
 */
#include "support/environment.hpp"

#include <cstdlib>

namespace vexilor::testing {

void set_environment(const char* name, const std::string& value, bool replace) {
#ifdef _WIN32
    // _putenv_s overwrites without asking, so keeping a variable already set takes a lookup first.
    if (replace || std::getenv(name) == nullptr) {
        _putenv_s(name, value.c_str());
    }
#else
    setenv(name, value.c_str(), replace ? 1 : 0);
#endif
}

void unset_environment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

}  // namespace vexilor::testing
