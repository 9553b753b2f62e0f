// The test launcher built with four downloads in flight: defined here, this takes the place of the
// build's own setting; see update/compiled_parallel_downloads.h.
#include "update/compiled_parallel_downloads.h"

size_t CompiledParallelDownloads() {
    return 4;
}
