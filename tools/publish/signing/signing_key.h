// The maker's private signing key on disk. The file is text:
//
//     lorvane-signing-key 1
//     secret <base64 of the 32-byte Ed25519 seed>
//     public <base64 of the 32-byte public key>
//
// The first line names the format and its version; a reader refuses any other. Whoever holds the
// file can sign releases that every launcher built with its public key installs: keep it off the
// update host and out of the release.
#pragma once

#include <string>

#include "crypto/release_signing.h"

// Makes a new key pair and writes it to `path`, readable and writable by its owner only. Refuses an
// existing file (it may be the key launchers in the field trust). False with `error` set otherwise.
bool WriteNewSigningKey(const std::string& path, Ed25519KeyPair& pair, std::string& error);

// Reads a key file written by WriteNewSigningKey. False with `error` set when it cannot be read or
// is not such a file.
bool ReadSigningKey(const std::string& path, Ed25519KeyPair& pair, std::string& error);
