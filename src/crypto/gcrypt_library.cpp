#include "crypto/gcrypt_library.h"

#include <gcrypt.h>

#include <mutex>

bool StartGcrypt() {
    // The library's own state is process-wide; its initialisation must happen once, before any use.
    static std::once_flag started;
    static bool usable = false;
    std::call_once(started, [] {
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            return;
        }
        // Keys are public on the launcher's side and the publisher holds one private seed briefly;
        // the locked secure-memory pool (and its warnings when it cannot be locked) buys nothing here.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        usable = true;
    });
    return usable;
}
