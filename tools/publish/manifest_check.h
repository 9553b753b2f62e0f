// Reads a manifest the way the launcher does and reports, entry by entry, what it would do with each
// line: take it (as a plain or a zip download), skip it, or take it without ever being able to install
// the file; and which removal lines it acts on.
#pragma once

#include <ostream>
#include <string>

// Writes the report to `out` and returns the number of problems found: the manifest not accepted, no
// list, every entry skipped or never installable, and every removal line it ignores. 0 means the
// launcher takes every entry and every removal line.
int CheckManifest(const std::string& text, std::ostream& out);
