// The manifest's relative paths: outside input that decides where files are written.
#pragma once

#include <string>

// Whether `path` stays inside the launcher's directory when appended to it. Refused: an empty path;
// an absolute one (leading "\" or "/", which includes the network-share forms "\\" and "//"); one that
// names a drive ("X:" at its start); one with a ".." component in any spelling (either separator,
// doubled separators; also "..." or ".. ", since Windows drops trailing dots and spaces from a name). Bytes
// are looked at one by one, which can only refuse more than a character-wise reading in a double-byte code
// page would, never less.
bool IsConfinedRelativePath(const std::string& path);

// `path` with both "\" and "/" turned into the native separator.
std::string ToNativeSeparators(std::string path);

// The one place where a name from the manifest becomes a path: false when the name is not confined
// (IsConfinedRelativePath, checked on the manifest's bytes and again on the converted name) or when a
// part of the converted name is one Windows cannot hold or reads as something else (FaultOfPath, on
// every platform, so that a release installs the same everywhere); otherwise
// `relativePath` is the name in the launcher's path encoding (platform/manifest_text.h: from the
// manifest's code page on Windows), its separators as written. It is what the status line shows and,
// with native separators, what is appended to the launcher's directory.
bool LocalRelativePath(const std::string& manifestName, std::string& relativePath);
