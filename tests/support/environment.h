// Setting and removing environment variables of the test process (setenv/unsetenv on POSIX, the
// C run-time's and the system's environment on Windows).
#pragma once

void SetEnvironmentValue(const char* name, const char* value);
void RemoveEnvironmentValue(const char* name);
