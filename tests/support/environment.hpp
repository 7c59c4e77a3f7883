#pragma once

#include <string>

namespace vexilor::testing {

// The process's environment, set as setenv and unsetenv set it where there are such calls, and
// through the C runtime's own (which passes it on to Windows) where there are not.

// Sets name to value; one already set is kept unless replace.
void set_environment(const char* name, const std::string& value, bool replace = true);
void unset_environment(const char* name);

}  // namespace vexilor::testing
