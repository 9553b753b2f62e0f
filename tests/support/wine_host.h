// Whether the test program runs under Wine rather than on Windows itself: the Windows build's tests
// run there, and a few behaviours of Wine's system libraries differ from Windows'. Always false on
// POSIX.
#pragma once

#include <string>

bool RunningUnderWine();
// The path by which a program of the host (a Unix program) reaches `path`, a file of this test
// program: translated by Wine on Windows builds (unchanged when that fails), `path` itself on POSIX.
std::string HostPath(const std::string& path);

// Makes `link` a symbolic link of the host leading to the directory `target` (paths of this test
// program). Wine 8 makes no link or junction itself, so under Wine this is the host's `ln`: Wine sees
// the link as a directory and names where it leads as a handle's final path, as Windows does for a
// junction. False where it cannot be made (Windows itself).
bool MakeHostDirectoryLink(const std::string& link, const std::string& target);
