// The update-run test helpers that build archives, on Windows. The tests run under
// Wine, where no Windows Python is at hand: the archives come from the zip tests' own builder.
#include "launcher_dir.h"

#include <stdexcept>

#include "zip/zip_fixture.h"

std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipFixture archive;
    for (const auto& [name, content] : entries) {
        archive.entries.push_back(MakeEntry(name, content));
    }
    return archive.Build();
}
