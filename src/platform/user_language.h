// The user's interface language, for a launcher built to speak it (LORVANE_LANGUAGE=auto).
#pragma once

#include <string>

// Windows: the user's UI language as a tag ("zh-CN"). POSIX: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty ("en_US.UTF-8"). Empty when there is none.
std::string UserInterfaceLanguage();
