// Whether the test program runs under Wine rather than on Windows itself: the Windows build's tests
// run there, and a few behaviours of Wine's system libraries differ from Windows'. Always false on
// POSIX.
#pragma once

#include <string>

bool RunningUnderWine();
// The path by which a program of the host (a Unix program) reaches `path`, a file of this test
// program: translated by Wine on Windows builds (unchanged when that fails), `path` itself on POSIX.
std::string HostPath(const std::string& path);
