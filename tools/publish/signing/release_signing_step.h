// The signing part of `build --sign-key`: the release serial, each entry's SHA-256 field, the serial
// and application lines at the head of the list and the signature line at the end (the format is in
// update/manifest/manifest_reader.h).
// Without a key every step leaves the manifest as an unsigned build writes it, but for the
// application line when one is asked for: a comment to every launcher, binding only once signed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/release_signing.h"

struct SigningOptions {
    std::string keyFile;  // empty: the manifest is not signed
    uint64_t serial = 0;  // 0: one more than the serial of the signed manifest in OUT_DIR
    std::string appId;    // the application the release is for, already well formed; empty: none named
    bool newKey = false;  // the key replaces the one that signed the manifest in OUT_DIR
};

class ReleaseSigningStep {
  public:
    // Reads the key and settles the serial. Refuses a key file inside the release or the output
    // directory (it would be published, or sit on the update host) and a serial not above the
    // current one. Refuses a key whose public half did not sign the current manifest unless
    // `newKey` says it is a change of key: launchers that know only the earlier key refuse it. Writes
    // nothing; false with the reasons added to `errors`. Signing for no application adds a warning:
    // another application's launchers with the same key would take it.
    bool Prepare(const SigningOptions& options, const std::string& releaseDir, const std::string& outDir,
                 const std::string& currentManifest, std::vector<std::string>& errors,
                 std::vector<std::string>& warnings);

    uint64_t serial() const { return m_serial; }

    // How many bytes EntryFields adds to an entry line.
    size_t EntryFieldsLength() const;
    // " sha256=<hex>" of the file at `source` when signing, else empty. False when it cannot be read.
    bool EntryFields(const std::string& source, std::string& fields, std::string& error) const;
    // The lines that open the file list: the serial line when signing, the application line when
    // one is named.
    std::vector<std::string> ListHead() const;
    // `manifest` with the signature line appended when signing. False when the key does not sign
    // what it should (a key file whose public key is not its secret's).
    bool Sign(const std::string& manifest, std::string& signedManifest, std::string& error) const;

  private:
    bool m_signs = false;
    uint64_t m_serial = 0;
    std::string m_appId;
    Ed25519KeyPair m_key;
};
