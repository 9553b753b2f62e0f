/*
 * Runs the script LORVANE_TEST_H2_PROXY as a child process that serves the directory, and learns
 * its connection count through a file in a temporary directory: the script gets the path with
 * --count, and Connections() reads the file afresh on each call.
 */
#include "support/h2_counting_server.h"

#include <fstream>

#include "support/loopback_server.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

H2CountingServer::H2CountingServer(const std::string& directory) : m_dir(std::make_unique<TempDir>()) {
    m_process = std::make_unique<ServerProcess>(
        LORVANE_TEST_PYTHON,
        std::vector<std::string>{"-u", LORVANE_TEST_H2_PROXY, "--htdocs", directory, "--cert",
                                 LoopbackServer::CertificateFile(), "--key", LORVANE_TEST_TLS_DIR "/key.pem",
                                 "--count", m_dir->Path("connections")});
}

H2CountingServer::~H2CountingServer() = default;

std::string H2CountingServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_process->Port()) + path;
}

int H2CountingServer::Connections() const {
    std::ifstream in(m_dir->Path("connections"));
    // Stays -1 when the file cannot be opened or is empty, because the extraction then stores
    // nothing.
    int count = -1;
    in >> count;
    return count;
}
