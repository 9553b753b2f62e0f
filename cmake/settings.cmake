# The server and program settings, checked when the build is configured. The launcher joins them as
# <scheme>://<host><path> and starts <main program> beside itself; a value of the wrong shape would
# only show on users' machines, as requests that go nowhere or a program that never starts.
# The update path is checked with the branding texts (cmake/branding.cmake), where it is written.

# Sets `out` to why `host` cannot be an update host ("host[:port]"), or to empty.
function(lorvane_host_problem host out)
    set(problem "")
    if(host MATCHES "://")
        set(problem "must be the host name alone, without a scheme (that is LORVANE_UPDATE_SCHEME)")
    elseif(host MATCHES "[/?#]")
        set(problem "must be the host name alone, without a path (that is LORVANE_UPDATE_PATH)")
    elseif(NOT host MATCHES "^([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
        set(problem "must be host[:port]: a host name or IPv4 address, or an IPv6 address in [ ], "
                    "then optionally : and a port")
    elseif(host MATCHES ":([0-9]+)$")
        # Compared as a number only once it is short enough to be one.
        string(LENGTH "${CMAKE_MATCH_1}" digits)
        if(digits GREATER 5 OR CMAKE_MATCH_1 LESS 1 OR CMAKE_MATCH_1 GREATER 65535)
            set(problem "the port must be a number from 1 to 65535")
        endif()
    endif()
    set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Stops the configuration on a setting of the wrong shape, naming it and its value. The scheme is
# folded to lower case in the caller's scope: the launcher writes it into the URL as it is given.
function(lorvane_check_settings prefix)
    set(host "${${prefix}_UPDATE_HOST}")
    lorvane_host_problem("${host}" problem)
    if(NOT problem STREQUAL "")
        message(FATAL_ERROR "${prefix}_UPDATE_HOST (${host}): ${problem}")
    endif()

    string(TOLOWER "${${prefix}_UPDATE_SCHEME}" scheme)
    if(NOT scheme MATCHES "^https?$")
        message(FATAL_ERROR "${prefix}_UPDATE_SCHEME (${${prefix}_UPDATE_SCHEME}): must be http or https")
    endif()
    set(${prefix}_UPDATE_SCHEME "${scheme}" PARENT_SCOPE)

    # Shown to users in the missing-program message by default; a maker with a message of their own
    # may leave it empty.
    set(site "${${prefix}_MAKER_SITE}")
    string(TOLOWER "${site}" lower_site)
    if(NOT (site STREQUAL "" AND NOT "${${prefix}_MISSING_PROGRAM_TEXT}" STREQUAL "") AND
       NOT lower_site MATCHES "^https?://[^ \t\r\n/?#@]+([/?#][^ \t\r\n]*)?$")
        message(FATAL_ERROR "${prefix}_MAKER_SITE (${site}): must be a URL beginning with http:// or https://, "
                            "such as https://www.example.com")
    endif()

    # A name beside the launcher: a separator, a drive or a stream would start another file, or none.
    set(program "${${prefix}_MAIN_PROGRAM}")
    if(program STREQUAL "" OR program MATCHES "[/\\\\:]" OR program STREQUAL "." OR program STREQUAL "..")
        message(FATAL_ERROR "${prefix}_MAIN_PROGRAM (${program}): must be a file name beside the launcher, "
                            "without / \\ or :")
    endif()
endfunction()
