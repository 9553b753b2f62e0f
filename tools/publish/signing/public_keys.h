// The public keys `verify` checks a site with, given the way a maker has them at hand: base64 texts
// as keygen prints them, several in one text separated by ";" as LORVANE_PUBLIC_KEYS takes them, or
// files holding such texts (separated by ";" or white space). A private key file is refused: verify
// answers what launchers built with the public keys accept, and needs no secret.
#pragma once

#include <string>
#include <vector>

// Appends every key of `text` to `keys`. False with `problem` set when an item is not a public key or
// there is none.
bool AddPublicKeys(const std::string& text, std::vector<std::string>& keys, std::string& problem);

// Appends every key in the file at `path`. False with `problem` set when it cannot be read, is a
// private key file, or holds something that is not a public key, or none.
bool AddPublicKeyFile(const std::string& path, std::vector<std::string>& keys, std::string& problem);
