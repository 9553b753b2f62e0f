#include "support/environment.h"

#include <windows.h>

#include <cstdlib>

// Both copies: the run-time's (getenv) and the system's (what libraries and child processes read).
void SetEnvironmentValue(const char* name, const char* value) {
    _putenv_s(name, value);
    SetEnvironmentVariableA(name, value);
}

void RemoveEnvironmentValue(const char* name) {
    _putenv_s(name, "");
    SetEnvironmentVariableA(name, nullptr);
}
