// Compiled only by the core-guard test, which expects the compiler to refuse it.
#include <curl/curl.h>
