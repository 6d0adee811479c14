# Flags and definitions shared by every target of the project.
add_library(quenara_common INTERFACE)
target_compile_definitions(quenara_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_FOREACH
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    QUENARA_VERSION_TEXT="${PROJECT_VERSION}")
# CI builds with warnings as errors; users building a release with another compiler are not stopped by
# a warning it adds.
option(QUENARA_WERROR "Treat compiler warnings as errors" OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(quenara_common INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor)
    if(QUENARA_WERROR)
        target_compile_options(quenara_common INTERFACE -Werror)
    endif()
elseif(MSVC)
    target_compile_options(quenara_common INTERFACE /W4 /utf-8)
    if(QUENARA_WERROR)
        target_compile_options(quenara_common INTERFACE /WX)
    endif()
endif()

# add_quenara_test(NAME name SOURCES ... LIBS ... [GUI] [TIMEOUT seconds] [LABELS label...])
# One Qt Test executable per area, registered with CTest. GUI tests run on the offscreen platform.
# Labels let a quick loop leave suites out: unit (no converter, quick), gui (windows), ffmpeg (runs the
# real FFmpeg), slow (minutes). `ctest -LE ffmpeg` runs everything that does not convert.
function(add_quenara_test)
    cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} quenara_test_support quenara_suite_time_limit Qt6::Test
        quenara_common)
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # Qt Test ends a test function after 5 minutes by itself, whatever the suite's limit; on a busy machine
    # a function of many rows may need longer. The suite's limit is the one that counts, and shortly
    # before it the suite ends itself so that it says where it stood (tests/support/suitetimelimit.cpp).
    math(EXPR function_limit_ms "${ARG_TIMEOUT} * 1000")
    set(env "QT_QPA_PLATFORM=offscreen" "QTEST_FUNCTION_TIMEOUT=${function_limit_ms}"
        "QUENARA_SUITE_LIMIT_S=${ARG_TIMEOUT}")
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
    if(ARG_LABELS)
        set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
