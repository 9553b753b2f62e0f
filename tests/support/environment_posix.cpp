/*
 * Edits this process's own environment, which child processes inherit by default.
 */
#include "support/environment.h"

#include <cstdlib>

void SetEnvironmentValue(const char* name, const char* value) {
    setenv(name, value, 1);
}

void RemoveEnvironmentValue(const char* name) {
    unsetenv(name);
}
