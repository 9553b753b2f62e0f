#include "support/file_size_limit.h"

// Windows has no per-process limit on the size of written files.
FileSizeLimit::FileSizeLimit(std::uint64_t) {}

FileSizeLimit::~FileSizeLimit() = default;

void FileSizeLimit::Lift() {}
