// Whether a stream is shown on a terminal (the progress bar is drawn only there).
#pragma once

#include <cstdio>

bool IsTerminal(std::FILE* stream);
