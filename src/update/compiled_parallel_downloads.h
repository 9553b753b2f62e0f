// How many out-of-date files the launcher was built to download at once (the
// LORVANE_PARALLEL_DOWNLOADS build setting); 1: one after another. In a source of its own, so that a
// test launcher can define it without the linker bringing in the library's definition.
#pragma once

#include <cstddef>

size_t CompiledParallelDownloads();
