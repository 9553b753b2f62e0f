// The compiled-in application id of the test launcher built for "editor". Defined here, this takes
// the place of the build's own (empty) id; see update/trust/compiled_app_id.h.
#include "update/trust/compiled_app_id.h"

std::string CompiledAppId() {
    return "editor";
}
