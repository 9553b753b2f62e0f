// Where in OUT_DIR the manifest goes: at the path the launcher requests it by (its update path,
// LORVANE_UPDATE_PATH), without the query, so that OUT_DIR uploaded as the server's root serves it
// there. `build` writes it there and `prune` reads it from there.
#pragma once

#include <string>

// The launcher's default update path.
extern const char kDefaultUpdatePath[];

// The manifest's file below OUT_DIR, "/"-separated ("tv/main.asp" for the default), for the update
// path `updatePath` ("/tv/main.asp?flag=u&Ver=201"). False with `problem` set when the path does not
// begin with "/", names a directory rather than a file, has a "." or ".." component or a byte that
// would not name the same file on the server (a backslash, "%"), or lands on the site's own files
// (files/, the publish history).
bool ManifestFileOf(const std::string& updatePath, std::string& relative, std::string& problem);
