// Signed releases on the launcher's side. With the makers' public keys, a manifest is taken only
// when it carries a valid signature by one of them and a release serial not below that of the
// manifest the last accepted run kept; and a download is installed only when its SHA-256 matches the
// one its signed entry gives, besides the MD5. With an application id too, a manifest is taken only
// when its signed part names that id, so that a release signed for another application or channel
// under the same key is refused. Without keys every check passes at once and no cryptography runs:
// the launcher behaves as one built before signatures existed, whatever the manifest names.
// One object serves one update run, on the worker thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "update/manifest/update_entry.h"

class ReleaseCrypto;

class ReleaseTrust {
  public:
    // `publicKeys` as base64 texts of 32 bytes; one that does not decode verifies nothing. `appId`
    // empty: a signed manifest is taken whatever application it names, or none.
    ReleaseTrust(const std::vector<std::string>& publicKeys, std::string appId);
    ~ReleaseTrust();
    ReleaseTrust(const ReleaseTrust&) = delete;
    ReleaseTrust& operator=(const ReleaseTrust&) = delete;

    // Whether the run has keys: its manifests are signed and its downloads vouched for by SHA-256.
    bool Signed() const { return m_enabled; }

    // Without keys true. With keys: true when `text` is signed by one of them, names this launcher's
    // application id when it has one, and its serial is at least that of the manifest kept at
    // `savedManifestPath`. A kept manifest that is missing, or that this launcher would not take
    // (signed by no key, or naming another application), sets no lower bound: what it holds was never
    // this application's release. Nor does one larger than `keptLimit`, the most a manifest fetch
    // takes: no run kept it, and it is never read whole.
    bool AcceptsManifest(const std::string& text, const std::string& savedManifestPath, size_t keptLimit);

    // Without keys true. With keys: true when the entry gives a SHA-256 in its only valid form, 64
    // lowercase hexadecimal digits. An entry without one is never installed, since MD5 alone cannot
    // stand behind a signature; asked before the download, so that none is fetched for it.
    bool MayFetch(const UpdateEntry& entry) const;

    // Without keys true. With keys: true when the payload's SHA-256 is the one its entry gives.
    bool VouchesFor(const UpdateEntry& entry, const std::string& payloadPath);

  private:
    // Signed by a key, with a serial, and for this launcher's application.
    bool Vouched(const std::string& text, uint64_t& serial);

    bool m_enabled;
    std::string m_appId;                      // empty: any application
    std::vector<std::string> m_keys;          // raw 32-byte keys
    std::unique_ptr<ReleaseCrypto> m_crypto;  // null without keys
};
