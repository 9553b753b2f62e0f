// The compiled-in keys of the test launcher: the public half of tests/data/signing/test_signing_key.
// Defined here, this takes the place of the build's own (empty) list; see update/trust/compiled_keys.h.
#include "update/trust/compiled_keys.h"

std::vector<std::string> CompiledPublicKeys() {
    return {LORVANE_TEST_PUBLIC_KEY};
}
