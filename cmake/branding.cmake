include(${CMAKE_CURRENT_LIST_DIR}/texts.cmake)

# Build-time branding: the texts a maker's launcher shows, the path of its manifest request, and its
# splash picture and icon. lorvane_write_branding(<prefix> <dir>) reads the variables <prefix>_APP_NAME,
# <prefix>_START_TEXT, ... (see the settings in the top-level CMakeLists.txt), fills in the defaults,
# checks the pictures, copies them to <dir>/res/ and writes <dir>/lorvane_branding.h, which
# src/app/branding.cpp and the Windows resource script read. An empty text means its default.

# The little-endian unsigned number of `length` bytes at `offset` of `file`; empty past the end.
function(lorvane_read_le file offset length out)
    file(READ "${file}" hex OFFSET ${offset} LIMIT ${length} HEX)
    string(LENGTH "${hex}" got)
    math(EXPR want "${length} * 2")
    set(value "")
    if(got EQUAL want)
        set(value 0)
        math(EXPR last "${length} - 1")
        foreach(i RANGE ${last} 0 -1)
            math(EXPR at "${i} * 2")
            string(SUBSTRING "${hex}" ${at} 2 byte)
            math(EXPR value "${value} * 256 + 0x${byte}")
        endforeach()
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# BITMAPINFOHEADER (or a later, longer version) at `offset`: width, height (negative for top-down rows)
# and bits per pixel, as "<width>x<height>x<bits>" for an uncompressed image or a 32-bit one with the
# bit fields current tools write (a byte each of blue, green, red and alpha), "unreadable" otherwise.
function(lorvane_read_info_header file offset out)
    lorvane_read_le("${file}" ${offset} 4 size)
    math(EXPR at "${offset} + 4")
    lorvane_read_le("${file}" ${at} 4 width)
    math(EXPR at "${offset} + 8")
    lorvane_read_le("${file}" ${at} 4 height)
    math(EXPR at "${offset} + 12")
    lorvane_read_le("${file}" ${at} 2 planes)
    math(EXPR at "${offset} + 14")
    lorvane_read_le("${file}" ${at} 2 bits)
    math(EXPR at "${offset} + 16")
    lorvane_read_le("${file}" ${at} 4 compression)
    if(compression STREQUAL "" OR size LESS 40 OR NOT planes EQUAL 1)
        set(${out} "unreadable" PARENT_SCOPE)
        return()
    endif()
    if(compression EQUAL 3 AND bits EQUAL 32)
        # The red, green and blue masks follow a 40-byte header, and lie at the same place in the
        # longer ones.
        math(EXPR at "${offset} + 40")
        lorvane_read_le("${file}" ${at} 4 red)
        math(EXPR at "${offset} + 44")
        lorvane_read_le("${file}" ${at} 4 green)
        math(EXPR at "${offset} + 48")
        lorvane_read_le("${file}" ${at} 4 blue)
        if(NOT "${red}/${green}/${blue}" STREQUAL "16711680/65280/255")
            set(${out} "unreadable" PARENT_SCOPE)
            return()
        endif()
    elseif(NOT compression EQUAL 0)
        set(${out} "unreadable" PARENT_SCOPE)
        return()
    endif()
    if(height GREATER 2147483647)
        math(EXPR height "${height} - 4294967296")
    endif()
    set(${out} "${width}x${height}x${bits}" PARENT_SCOPE)
endfunction()

# The splash fills the window's 400x300 picture area; both front ends decode a 24-bit or 32-bit
# Windows bitmap, rows bottom-up or top-down (a 32-bit one's alpha is not used).
function(lorvane_check_splash_picture setting file)
    set(found "unreadable")
    if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        # As hex: read as text, the two bytes come back with whatever follows them when that is not
        # ASCII (a file size of 0x...8a, say), and "BM" no longer compares equal.
        file(READ "${file}" magic LIMIT 2 HEX)
        if(magic STREQUAL "424d")
            lorvane_read_info_header("${file}" 14 found)
        endif()
    endif()
    if(NOT found MATCHES "^400x-?300x(24|32)$")
        message(FATAL_ERROR "${setting} (${file}): must be a 24-bit or 32-bit Windows bitmap (.bmp) of "
                            "400x300 pixels, uncompressed or with the usual bit fields; found: ${found}")
    endif()
    math(EXPR row "400 * ${CMAKE_MATCH_1} / 8")
    lorvane_read_le("${file}" 10 4 pixels)
    file(SIZE "${file}" size)
    math(EXPR needed "${pixels} + ${row} * 300")
    if(size LESS needed)
        message(FATAL_ERROR "${setting} (${file}): the file ends before its 400x300 pixels do")
    endif()
endfunction()

# The icon's first image is the one both front ends show: 32x32, 24-bit with its mask or 32-bit with
# alpha (what current tools write, and what Windows draws with smooth edges).
function(lorvane_check_icon setting file)
    set(found "unreadable")
    if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        lorvane_read_le("${file}" 0 2 reserved)
        lorvane_read_le("${file}" 2 2 type)
        lorvane_read_le("${file}" 4 2 count)
        lorvane_read_le("${file}" 18 4 image)
        if(reserved STREQUAL "0" AND type STREQUAL "1" AND count GREATER 0 AND NOT image STREQUAL "")
            lorvane_read_info_header("${file}" ${image} found)
        endif()
    endif()
    # The image's header counts the colour rows and the mask rows: twice the height.
    if(NOT found MATCHES "^32x64x(24|32)$")
        message(FATAL_ERROR "${setting} (${file}): must be a Windows icon (.ico) whose first image is 32x32 "
                            "pixels, 24-bit with its mask or 32-bit with alpha; found: ${found} "
                            "(width x 2*height x bits)")
    endif()
endfunction()

# `text` as a C string literal. A line break, written as one or as the two characters \n, becomes
# CR LF, the message boxes' line break.
function(lorvane_c_string text out)
    string(REPLACE "\\n" "\n" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\\r\\n" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(lorvane_write_branding prefix dir)
    set(name "${${prefix}_APP_NAME}")
    if(name STREQUAL "")
        message(FATAL_ERROR "${prefix}_APP_NAME must not be empty")
    endif()
    set(path "${${prefix}_UPDATE_PATH}")
    if(path STREQUAL "")
        set(path "/tv/main.asp?flag=u&Ver=201")
    endif()
    if(NOT path MATCHES "^/[^ \t\r\n#]*$")
        message(FATAL_ERROR "${prefix}_UPDATE_PATH (${path}): must begin with / and hold no white space or #")
    endif()
    # The texts, in every language of the build (cmake/texts.cmake).
    lorvane_write_texts(${prefix} "${dir}" "${name}" "${${prefix}_MAKER_SITE}" "${PROJECT_VERSION}")

    set(lines "// Generated by cmake/branding.cmake from the build's branding settings.\n#pragma once\n\n")
    lorvane_c_string("${name}" literal)
    string(APPEND lines "#define LORVANE_APP_NAME ${literal}\n")
    # The texts of the build's fallback language, for the Windows resource script's templates.
    foreach(pair START_TEXT:start END_TEXT:end MISSING_PROGRAM_TEXT:missing_program
            UNSTARTABLE_PROGRAM_TEXT:unstartable_program ABOUT_TITLE:about_title
            ABOUT_VERSION_TEXT:about_version ABOUT_COPYRIGHT:about_copyright ABOUT_MENU_TEXT:about_menu
            ABOUT_OK_TEXT:about_ok WINDOW_TITLE:window_title)
        string(REPLACE ":" ";" pair "${pair}")
        list(GET pair 0 macro)
        list(GET pair 1 key)
        lorvane_c_string("${${LORVANE_FALLBACK_TEXTS}${key}}" literal)
        string(APPEND lines "#define LORVANE_${macro} ${literal}\n")
    endforeach()
    lorvane_c_string("${path}" literal)
    string(APPEND lines "#define LORVANE_UPDATE_PATH ${literal}\n")

    lorvane_check_splash_picture(${prefix}_SPLASH_PICTURE "${${prefix}_SPLASH_PICTURE}")
    lorvane_check_icon(${prefix}_ICON "${${prefix}_ICON}")
    configure_file("${${prefix}_SPLASH_PICTURE}" "${dir}/res/splash.bmp" COPYONLY)
    configure_file("${${prefix}_ICON}" "${dir}/res/lorvane.ico" COPYONLY)
    string(APPEND lines "\n// The pictures, as checked and copied for this build.\n"
                        "#define LORVANE_SPLASH_FILE \"${dir}/res/splash.bmp\"\n"
                        "#define LORVANE_ICON_FILE \"${dir}/res/lorvane.ico\"\n")
    # Copied only when it changed, so that a new configure run rebuilds nothing it need not.
    file(WRITE "${dir}/lorvane_branding.h.new" "${lines}")
    configure_file("${dir}/lorvane_branding.h.new" "${dir}/lorvane_branding.h" COPYONLY)
endfunction()
