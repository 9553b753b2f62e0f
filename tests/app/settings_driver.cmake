# cmake/settings.cmake in script mode, for settings_test.py: checks the T_... settings and prints the
# scheme as the build would compile it in.
include(${SOURCE_DIR}/cmake/settings.cmake)
lorvane_check_settings(T)
message(STATUS "scheme: ${T_UPDATE_SCHEME}")
