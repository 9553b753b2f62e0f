#include "update/compiled_parallel_downloads.h"

#include "lorvane_config.h"

size_t CompiledParallelDownloads() {
    return LORVANE_PARALLEL_DOWNLOADS_COUNT;
}
