/*
 * Returns the application id fixed at build time, possibly empty.
 */
#include "update/trust/compiled_app_id.h"

#include "lorvane_config.h"

std::string CompiledAppId() {
    return LORVANE_APP_ID;
}
