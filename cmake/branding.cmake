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
    # Defaults: today's texts, with the application's name where they name it. The site may be empty
    # when the maker wrote their own missing-program text; the unstartable text then names none.
    set(site_line "")
    if(NOT "${${prefix}_MAKER_SITE}" STREQUAL "")
        set(site_line "\n官网 ${${prefix}_MAKER_SITE}")
    endif()
    set(defaults
        START_TEXT "启动 ${name}....正在检查文件,请等待...."
        END_TEXT "检查结束,启动程序."
        MISSING_PROGRAM_TEXT "执行文件未找到,请从官网下载最新版本软件,谢谢 \n官网 ${${prefix}_MAKER_SITE}"
        UNSTARTABLE_PROGRAM_TEXT "执行文件无法启动,请从官网下载最新版本软件,谢谢 ${site_line}"
        ABOUT_TITLE "关于 ${name}"
        ABOUT_VERSION_TEXT "${name} 1.1版"
        ABOUT_COPYRIGHT "Copyright (C) 2026"
        UPDATE_PATH "/tv/main.asp?flag=u&Ver=201")
    # The menu item has always said "Zelt"; a launcher branded with another name says that name.
    if(name STREQUAL "Tavelin")
        list(APPEND defaults ABOUT_MENU_TEXT "关于 Zelt(&A)...")
    else()
        list(APPEND defaults ABOUT_MENU_TEXT "关于 ${name}(&A)...")
    endif()
    set(lines "// Generated by cmake/branding.cmake from the build's branding settings.\n#pragma once\n\n")
    lorvane_c_string("${name}" literal)
    string(APPEND lines "#define LORVANE_APP_NAME ${literal}\n")
    list(LENGTH defaults length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET defaults ${i} key)
        list(GET defaults ${j} value)
        if(NOT "${${prefix}_${key}}" STREQUAL "")
            set(value "${${prefix}_${key}}")
        endif()
        if(key STREQUAL "UPDATE_PATH" AND NOT value MATCHES "^/[^ \t\r\n#]*$")
            message(FATAL_ERROR "${prefix}_UPDATE_PATH (${value}): must begin with / and hold no white space or #")
        endif()
        lorvane_c_string("${value}" literal)
        string(APPEND lines "#define LORVANE_${key} ${literal}\n")
    endforeach()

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
