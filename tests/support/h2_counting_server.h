// An HTTP/2 server over TLS on 127.0.0.1 that serves a directory, behind a forwarder that counts the
// connections clients open to it (tests/support/h2_counting_proxy.py). POSIX only.
//
// The certificate is LoopbackServer::CertificateFile()'s: a client trusts it through SSL_CERT_FILE.
// The constructor throws std::runtime_error when the server cannot be started (no nghttpd).
#pragma once

#include <memory>
#include <string>

class ServerProcess;
class TempDir;

class H2CountingServer {
  public:
    explicit H2CountingServer(const std::string& directory);
    ~H2CountingServer();
    H2CountingServer(const H2CountingServer&) = delete;
    H2CountingServer& operator=(const H2CountingServer&) = delete;

    // "https://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    // The connections accepted so far.
    int Connections() const;

  private:
    std::unique_ptr<TempDir> m_dir;
    std::unique_ptr<ServerProcess> m_process;
};
