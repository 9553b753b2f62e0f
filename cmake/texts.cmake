# The launcher's texts: one catalogue with one key per text the launcher shows, in every language it
# carries. Built in: Simplified Chinese (zh-CN, today's texts byte for byte) and English (en). A maker
# adds a language or changes any text with a file given at build time (<prefix>_TEXTS, read here), and
# picks the language with <prefix>_LANGUAGE: zh-CN (the default), en, a language of that file, or auto
# (the user's interface language at run time, <prefix>_FALLBACK_LANGUAGE when the launcher has none of
# it). docs/publishing.md describes the file. lorvane_write_texts() writes the catalogue as C++ for
# src/app/branding.cpp; lorvane_write_text_keys() the TextKey enum every build shares.

# The functions below keep these policies wherever they are called, script mode included.
cmake_policy(VERSION 3.25)

# The keys, in the order of the TextKey enum.
set(LORVANE_TEXT_KEYS
    start end missing_program unstartable_program file_update download_start download_progress
    about_title about_version about_copyright about_menu about_ok window_title)

# The placeholders a key's text must carry, filled in whenever the launcher shows it; sorted.
set(LORVANE_TEXT_PLACEHOLDERS_file_update "{path}")
set(LORVANE_TEXT_PLACEHOLDERS_download_start "{total}")
set(LORVANE_TEXT_PLACEHOLDERS_download_progress "{percent};{received};{total}")
# Placeholders any text may carry, filled in when the build is configured.
set(LORVANE_TEXT_BUILD_PLACEHOLDERS "{app};{site};{version}")

# The branding settings that are texts of the catalogue: each, when set, is that key's text in every
# language.
set(LORVANE_TEXT_SETTINGS
    START_TEXT start END_TEXT end MISSING_PROGRAM_TEXT missing_program
    UNSTARTABLE_PROGRAM_TEXT unstartable_program ABOUT_TITLE about_title
    ABOUT_VERSION_TEXT about_version ABOUT_COPYRIGHT about_copyright ABOUT_MENU_TEXT about_menu)

# The built-in languages' texts, as T_<language>_<key> in the caller's scope, with the application's
# name, the maker's site and the launcher's version in place.
macro(lorvane_built_in_texts name site version)
    set(_site_line "")
    if(NOT "${site}" STREQUAL "")
        set(_site_line "\n官网 ${site}")
    endif()
    set(T_zh-CN_start "启动 ${name}....正在检查文件,请等待....")
    set(T_zh-CN_end "检查结束,启动程序.")
    set(T_zh-CN_missing_program "执行文件未找到,请从官网下载最新版本软件,谢谢 \n官网 ${site}")
    set(T_zh-CN_unstartable_program "执行文件无法启动,请从官网下载最新版本软件,谢谢 ${_site_line}")
    set(T_zh-CN_file_update "更新文件:{path} ....")
    set(T_zh-CN_download_start "更新数据: 0 / {total} 字节")
    set(T_zh-CN_download_progress "更新数据: {received} / {total} 字节({percent}%)")
    set(T_zh-CN_about_title "关于 ${name}")
    set(T_zh-CN_about_version "${name} 1.1版")
    set(T_zh-CN_about_copyright "Copyright (C) 2026")
    # The menu item has always said "Zelt"; a launcher branded with another name says that name.
    if("${name}" STREQUAL "Tavelin")
        set(T_zh-CN_about_menu "关于 Zelt(&A)...")
    else()
        set(T_zh-CN_about_menu "关于 ${name}(&A)...")
    endif()
    set(T_zh-CN_about_ok "确定")
    set(T_zh-CN_window_title "Lorvane v${version}")

    set(_site_line "")
    if(NOT "${site}" STREQUAL "")
        set(_site_line "\n${site}")
    endif()
    set(T_en_start "Starting ${name}.... Checking files, please wait....")
    set(T_en_end "Check complete, starting the program.")
    set(T_en_missing_program
        "The program file was not found. Please download the latest version from our web site. Thank you.\n${site}")
    set(T_en_unstartable_program
        "The program file cannot be started. Please download the latest version from our web site. Thank you.${_site_line}")
    set(T_en_file_update "Updating file: {path} ....")
    set(T_en_download_start "Downloading: 0 / {total} bytes")
    set(T_en_download_progress "Downloading: {received} / {total} bytes ({percent}%)")
    set(T_en_about_title "About ${name}")
    set(T_en_about_version "${name} version 1.1")
    set(T_en_about_copyright "Copyright (C) 2026")
    set(T_en_about_menu "&About ${name}...")
    set(T_en_about_ok "OK")
    set(T_en_window_title "Lorvane v${version}")
endmacro()

# Stops the configuration when `text` (of `key`, from `where`) drops or adds a placeholder the
# launcher fills in, or names one it does not know.
function(lorvane_check_placeholders where key text)
    string(REGEX MATCHALL "{[A-Za-z_]+}" found "${text}")
    set(runtime "")
    foreach(placeholder IN LISTS found)
        if(NOT placeholder IN_LIST LORVANE_TEXT_BUILD_PLACEHOLDERS)
            list(APPEND runtime "${placeholder}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES runtime)
    list(SORT runtime)
    set(wanted "${LORVANE_TEXT_PLACEHOLDERS_${key}}")
    if(NOT "${runtime}" STREQUAL "${wanted}")
        set(missing "")
        foreach(placeholder IN LISTS wanted)
            if(NOT placeholder IN_LIST runtime)
                string(APPEND missing " ${placeholder}")
            endif()
        endforeach()
        set(extra "")
        foreach(placeholder IN LISTS runtime)
            if(NOT placeholder IN_LIST wanted)
                string(APPEND extra " ${placeholder}")
            endif()
        endforeach()
        string(REPLACE ";" " " wanted_words "${wanted}")
        if(wanted_words STREQUAL "")
            set(wanted_words "none")
        endif()
        set(problem "")
        if(NOT missing STREQUAL "")
            string(APPEND problem " It lacks${missing}.")
        endif()
        if(NOT extra STREQUAL "")
            string(APPEND problem " It has${extra}, which the launcher does not fill in there.")
        endif()
        string(REPLACE "{" "" build_words "${LORVANE_TEXT_BUILD_PLACEHOLDERS}")
        string(REPLACE "}" "" build_words "${build_words}")
        string(REPLACE ";" ", " build_words "${build_words}")
        message(FATAL_ERROR "${where}: the text of \"${key}\" must carry the placeholders: ${wanted_words} "
                            "(besides any of ${build_words}).${problem} Text: ${text}")
    endif()
endfunction()

# A language tag as the catalogue takes it: a language and optional subtags (zh-CN, en, pt-BR, de).
function(lorvane_check_language_tag where tag)
    if(NOT tag MATCHES "^[A-Za-z][A-Za-z][A-Za-z]?(-[A-Za-z0-9]+)*$")
        message(FATAL_ERROR "${where}: \"${tag}\" is not a language tag such as de, fr or pt-BR")
    endif()
endfunction()

# Reads the maker's text file into T_<language>_<key> of the caller's scope and appends the
# languages it adds to `languages_var`. UTF-8; "[language]" opens a language's section; "key = text"
# sets a text of that section's language ("\n" in a text is a line break); "#" begins a comment line.
function(lorvane_read_texts_file setting file languages_var)
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        message(FATAL_ERROR "${setting} (${file}): no such file")
    endif()
    file(READ "${file}" content)
    # Lines as list items: the characters a CMake list treats specially stand aside meanwhile.
    string(ASCII 28 backslash)
    string(ASCII 29 semicolon)
    string(ASCII 30 open)
    string(ASCII 31 close)
    string(REPLACE "\\" "${backslash}" content "${content}")
    string(REPLACE ";" "${semicolon}" content "${content}")
    string(REPLACE "[" "${open}" content "${content}")
    string(REPLACE "]" "${close}" content "${content}")
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(languages ${${languages_var}})
    set(language "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        string(REPLACE "${semicolon}" ";" line "${line}")
        string(REPLACE "${open}" "[" line "${line}")
        string(REPLACE "${close}" "]" line "${line}")
        string(REPLACE "${backslash}" "\\" line "${line}")
        # A byte-order mark, which some editors write.
        if(number EQUAL 1)
            string(ASCII 239 187 191 bom)
            string(REGEX REPLACE "^${bom}" "" line "${line}")
        endif()
        string(STRIP "${line}" line)
        set(where "${setting} (${file}, line ${number})")
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        if(line MATCHES "^\\[(.*)\\]$")
            set(language "${CMAKE_MATCH_1}")
            lorvane_check_language_tag("${where}" "${language}")
            if(NOT language IN_LIST languages)
                list(APPEND languages "${language}")
            endif()
            continue()
        endif()
        if(NOT line MATCHES "^([A-Za-z_]+)[ \t]*=[ \t]*(.*)$")
            message(FATAL_ERROR "${where}: expected \"[language]\" or \"key = text\", found: ${line}")
        endif()
        set(key "${CMAKE_MATCH_1}")
        set(text "${CMAKE_MATCH_2}")
        if(NOT key IN_LIST LORVANE_TEXT_KEYS)
            string(REPLACE ";" " " known "${LORVANE_TEXT_KEYS}")
            message(FATAL_ERROR "${where}: \"${key}\" is not a key of the launcher's texts (${known})")
        endif()
        if(language STREQUAL "")
            message(FATAL_ERROR "${where}: \"${key}\" comes before any \"[language]\" line")
        endif()
        lorvane_check_placeholders("${where}" "${key}" "${text}")
        set(T_${language}_${key} "${text}" PARENT_SCOPE)
    endforeach()
    set(${languages_var} "${languages}" PARENT_SCOPE)
endfunction()

# `text` with the build's placeholders filled in.
function(lorvane_fill_build_placeholders text name site version out)
    string(REPLACE "{app}" "${name}" text "${text}")
    string(REPLACE "{site}" "${site}" text "${text}")
    string(REPLACE "{version}" "${version}" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The TextKey enum, in <dir>/lorvane_text_keys.h: kStart for "start", kFileUpdate for "file_update"...
function(lorvane_write_text_keys dir)
    string(CONCAT lines "// Generated by cmake/texts.cmake: one key per text the launcher shows.\n#pragma once\n\n"
                        "#include <cstddef>\n\nenum class TextKey {\n")
    set(names "")
    foreach(key IN LISTS LORVANE_TEXT_KEYS)
        string(REPLACE "_" ";" words "${key}")
        set(identifier "k")
        foreach(word IN LISTS words)
            string(SUBSTRING "${word}" 0 1 first)
            string(SUBSTRING "${word}" 1 -1 rest)
            string(TOUPPER "${first}" first)
            string(APPEND identifier "${first}${rest}")
        endforeach()
        string(APPEND lines "    ${identifier},\n")
        string(APPEND names "\"${key}\", ")
    endforeach()
    list(LENGTH LORVANE_TEXT_KEYS count)
    string(APPEND lines "};\n\nconstexpr size_t kTextKeyCount = ${count};\n\n"
                        "// The keys as a maker's text file names them, in the enum's order.\n"
                        "inline constexpr const char* kTextKeyNames[kTextKeyCount] = {${names}};\n")
    file(WRITE "${dir}/lorvane_text_keys.h.new" "${lines}")
    configure_file("${dir}/lorvane_text_keys.h.new" "${dir}/lorvane_text_keys.h" COPYONLY)
endfunction()

# Writes <dir>/lorvane_texts.inc, the catalogue of the build whose settings are <prefix>_..., and
# sets `fallback_texts_var` in the caller's scope to the prefix of the variables that hold the
# fallback language's texts (T_<language>_), for the Windows resource script.
function(lorvane_write_texts prefix dir name site version)
    lorvane_built_in_texts("${name}" "${site}" "${version}")
    set(languages zh-CN en)
    if(NOT "${${prefix}_TEXTS}" STREQUAL "")
        lorvane_read_texts_file(${prefix}_TEXTS "${${prefix}_TEXTS}" languages)
    endif()
    # A language of the maker's own takes the English text of each key it leaves out.
    foreach(language IN LISTS languages)
        foreach(key IN LISTS LORVANE_TEXT_KEYS)
            if(NOT DEFINED T_${language}_${key})
                set(T_${language}_${key} "${T_en_${key}}")
            endif()
        endforeach()
    endforeach()
    # The branding settings are the most particular: each stands for its key in every language.
    list(LENGTH LORVANE_TEXT_SETTINGS length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET LORVANE_TEXT_SETTINGS ${i} setting)
        list(GET LORVANE_TEXT_SETTINGS ${j} key)
        set(text "${${prefix}_${setting}}")
        if(NOT text STREQUAL "")
            lorvane_check_placeholders("${prefix}_${setting}" "${key}" "${text}")
            foreach(language IN LISTS languages)
                set(T_${language}_${key} "${text}")
            endforeach()
        endif()
    endforeach()

    set(chosen "${${prefix}_LANGUAGE}")
    if(chosen STREQUAL "")
        set(chosen zh-CN)
    endif()
    set(fallback "${${prefix}_FALLBACK_LANGUAGE}")
    if(fallback STREQUAL "")
        set(fallback zh-CN)
    endif()
    set(by_user false)
    if(chosen STREQUAL "auto")
        set(by_user true)
    else()
        set(fallback "${chosen}")
    endif()
    if(NOT fallback IN_LIST languages)
        string(REPLACE ";" ", " known "${languages}")
        set(setting ${prefix}_LANGUAGE)
        if(by_user)
            set(setting ${prefix}_FALLBACK_LANGUAGE)
        endif()
        message(FATAL_ERROR "${setting} (${fallback}): not a language of this build (${known}, or auto)")
    endif()
    list(FIND languages "${fallback}" fallback_index)

    string(CONCAT lines "// Generated by cmake/texts.cmake from the build's texts: every language's text of every key,\n"
                        "// in the order of TextKey.\n\n")
    string(APPEND lines "static const char* const kLanguageTags[] = {")
    foreach(language IN LISTS languages)
        string(APPEND lines "\"${language}\", ")
    endforeach()
    string(APPEND lines "};\n\nstatic const char* const kTexts[] = {\n")
    foreach(language IN LISTS languages)
        string(APPEND lines "    // ${language}\n")
        foreach(key IN LISTS LORVANE_TEXT_KEYS)
            lorvane_fill_build_placeholders("${T_${language}_${key}}" "${name}" "${site}" "${version}" text)
            set(T_${language}_${key} "${text}" PARENT_SCOPE)
            lorvane_c_string("${text}" literal)
            string(APPEND lines "    ${literal},\n")
        endforeach()
    endforeach()
    string(APPEND lines "};\n\n"
                        "// The language shown when the user's is not one of these, or when none is chosen by the user.\n"
                        "static constexpr size_t kFallbackLanguage = ${fallback_index};\n"
                        "// LORVANE_LANGUAGE=auto: the user's interface language, when the catalogue has it.\n"
                        "static constexpr bool kLanguageByUser = ${by_user};\n")
    file(WRITE "${dir}/lorvane_texts.inc.new" "${lines}")
    configure_file("${dir}/lorvane_texts.inc.new" "${dir}/lorvane_texts.inc" COPYONLY)
    set(LORVANE_FALLBACK_TEXTS "T_${fallback}_" PARENT_SCOPE)
endfunction()
