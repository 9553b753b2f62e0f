#include "support/wine_host.h"

bool RunningUnderWine() {
    return false;
}
