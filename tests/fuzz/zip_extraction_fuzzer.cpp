// Fuzzes the zip reader through the first-entry extraction, the way the file refresh calls it: the
// input is the downloaded archive "data_tmp.dat"; the output path starts out as the download's URL.
//
// Beyond the sanitizers' findings, an input fails when the extraction
// - reports success without naming the file it made,
// - names a file outside the archive's own directory, or
// - changes the archive it reads (an entry named like the archive itself).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_scratch.h"
#include "zip/first_entry_extraction.h"

namespace fs = std::filesystem;

namespace {

const char kCallerText[] = "http://update.invalid/files/payload.zip";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "zip_extraction_fuzzer: %s\n", what.c_str());
    std::abort();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzScratch scratch;
    const std::string archive = scratch.Write("data_tmp.dat", data, size);

    std::string output = kCallerText;
    const int result = ExtractFirstEntry(archive, output);

    if (result == 0 && output == kCallerText) {
        Fail("success without an output file");
    }
    if (output != kCallerText) {
        // dir() ends with "/": its parent_path() is the directory itself.
        const fs::path home = fs::path(scratch.dir()).lexically_normal().parent_path();
        if (fs::path(output).lexically_normal().parent_path() != home) {
            Fail("output outside the archive's directory: " + output);
        }
    }
    if (ReadAll(archive) != std::string(reinterpret_cast<const char*>(data), size)) {
        Fail("the archive itself was changed");
    }
    scratch.Empty();
    return 0;
}
