// Whether the test program runs under Wine rather than on Windows itself: the Windows build's tests
// run there, and a few behaviours of Wine's system libraries differ from Windows'. Always false on
// POSIX.
#pragma once

bool RunningUnderWine();
