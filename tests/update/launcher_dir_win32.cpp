// The update-run test helpers that build archives and open sockets, on Windows. The tests run under
// Wine, where no Windows Python is at hand: the archives come from the zip tests' own builder.
#include "launcher_dir.h"

#include <stdexcept>

#include "support/refusing_port.h"
#include "zip/zip_fixture.h"

std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    ZipFixture archive;
    for (const auto& [name, content] : entries) {
        archive.entries.push_back(MakeEntry(name, content));
    }
    return archive.Build();
}

std::string UnservedUrl(const std::string& path) {
    int port = RefusingPort().Port();
    if (port == 0) {
        throw std::runtime_error("no free loopback port");
    }
    return "http://127.0.0.1:" + std::to_string(port) + path;
}
