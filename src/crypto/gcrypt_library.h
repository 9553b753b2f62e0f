// libgcrypt's one-time start, shared by the verifying and the signing side.
#pragma once

// Checks the library's version and completes its initialisation, once per process; later calls
// return at once. True when the library is usable.
bool StartGcrypt();
