// Where the launcher's process looks for the libraries the system loads into it. For a library that
// is no KnownDLL the system's usual order takes the program's directory first, a directory the
// launcher's users can write and a manifest fills; the system libraries the launcher loads must come
// from System32.
#pragma once

// Called first thing in the program's main, before anything loads a library (wininet.dll is loaded
// on first use for this reason, and libgcrypt loads netapi32.dll by name). Libraries loaded by name
// come from System32 alone (SetDefaultDllDirectories with LOAD_LIBRARY_SEARCH_SYSTEM32: Windows 8 and
// later, Windows 7 with KB2533623). Where the system lacks it, the current directory at least is left
// out (SetDllDirectoryW with an empty string); the program's directory is still searched there. False
// when System32 alone could not be set.
bool LoadLibrariesFromSystem32Only();
