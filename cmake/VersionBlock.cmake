# Version blocks embedded into the program and its libraries (ELF section ".fileversion"),
# generated at build time by mkverblock (app/platform).
include_guard(GLOBAL)

set(KESTROVA_LEGAL_COPYRIGHT "Copyright (C) 2004-2026 Zel Messtechnik GmbH"
    CACHE STRING "Rights-holder line of the version blocks")
set(KESTROVA_WEB_1 "https://www.zel-messtechnik.example/en/" CACHE STRING
    "Web page shown by the about box for the US English locale")
set(KESTROVA_MAIL_1 "support@zel-messtechnik.example" CACHE STRING
    "Support mail address for the US English locale")
set(KESTROVA_WEB_2 "https://www.zel-messtechnik.example/ch/" CACHE STRING
    "Web page for the Swiss locales (German and French)")
set(KESTROVA_MAIL_2 "support.ch@zel-messtechnik.example" CACHE STRING
    "Support mail address for the Swiss locales")
set(KESTROVA_WEB_3 "https://www.zel-messtechnik.example/" CACHE STRING
    "Web page for every other locale")
set(KESTROVA_MAIL_3 "info@zel-messtechnik.example" CACHE STRING
    "Support mail address for every other locale")

# kestrova_version_block(<target> TYPE APP|DLL FILE_VERSION a.b.c.d [PRODUCT_VERSION a.b.c.d]
#                        [LANGUAGE 0409] [CODEPAGE 04E4] STRINGS "Key=Value"...)
function(kestrova_version_block target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG ""
        "TYPE;FILE_VERSION;PRODUCT_VERSION;LANGUAGE;CODEPAGE" "STRINGS")
    if(NOT ARG_PRODUCT_VERSION)
        set(ARG_PRODUCT_VERSION ${ARG_FILE_VERSION})
    endif()
    if(NOT ARG_LANGUAGE)
        set(ARG_LANGUAGE 0409)
    endif()
    if(NOT ARG_CODEPAGE)
        set(ARG_CODEPAGE 04E4)
    endif()
    if(ARG_TYPE STREQUAL "DLL")
        set(type 2)
    else()
        set(type 1)
    endif()
    set(content "#file-version ${ARG_FILE_VERSION}\n#product-version ${ARG_PRODUCT_VERSION}\n")
    string(APPEND content "#type ${type}\n#translation ${ARG_LANGUAGE} ${ARG_CODEPAGE}\n")
    foreach(entry IN LISTS ARG_STRINGS)
        string(APPEND content "${entry}\n")
    endforeach()

    set(description ${CMAKE_CURRENT_BINARY_DIR}/${target}_fileversion.txt)
    set(old "")
    if(EXISTS ${description})
        file(READ ${description} old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE ${description} "${content}")
    endif()

    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_fileversion.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:mkverblock> ${description} ${out}
        DEPENDS mkverblock ${description}
        COMMENT "Version block of ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()
