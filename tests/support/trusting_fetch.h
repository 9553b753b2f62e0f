// A GET that trusts one given certificate, as the control of tests that expect the launcher's client
// to refuse a self-signed server: it shows that the refusal came from the certificate check and not
// from a broken server. POSIX: libcurl with the certificate as its only authority. Windows: the
// system client told to accept an unknown authority and a host name mismatch (it has no way to trust
// a single certificate file), which is the one check the self-signed server fails.
#pragma once

#include <string>

// True with the body in `body` when the request went through.
bool FetchTrustingCertificate(const std::string& url, const std::string& certificateFile, std::string& body);
