// The application id the launcher was built with (the LORVANE_APP_ID build setting): with keys, a
// signed manifest must name it. Empty when the launcher takes a signed manifest whatever it names.
//
// In the same library as CompiledPublicKeys but in a source of its own, so that a test launcher can
// define either one without the linker bringing in the library's definition of the other.
#pragma once

#include <string>

std::string CompiledAppId();
