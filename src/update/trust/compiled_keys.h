// The public keys the launcher was built with (the LORVANE_PUBLIC_KEYS build setting): the makers'
// Ed25519 keys as base64 texts. Empty when releases are not signed.
//
// The definition lives in a library of its own (lorvane_compiled_keys) that the core links, so that a
// test can build a launcher with a test key by defining CompiledPublicKeys in one of its own sources:
// the linker then never takes the library's definition.
#pragma once

#include <string>
#include <vector>

// The compiled-in list split at ";", empty items dropped.
std::vector<std::string> CompiledPublicKeys();
