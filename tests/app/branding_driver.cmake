# One step of cmake/branding.cmake in script mode, for branding_test.py: STEP is "splash" or "icon"
# (check FILE) or "write" (write the branding of the T_... variables into OUT).
include(${SOURCE_DIR}/cmake/branding.cmake)
if(STEP STREQUAL "splash")
    lorvane_check_splash_picture(LORVANE_SPLASH_PICTURE "${FILE}")
elseif(STEP STREQUAL "icon")
    lorvane_check_icon(LORVANE_ICON "${FILE}")
elseif(STEP STREQUAL "write")
    lorvane_write_branding(T "${OUT}")
else()
    message(FATAL_ERROR "unknown STEP ${STEP}")
endif()
