# Helpers that turn a folder into a target. Sources are collected from the
# folder so that adding a class means adding its two files, nothing more.

# g++ 12 reports false "maybe uninitialized" warnings inside std::variant copies, which every
# property-list value makes; the check stays on in clang builds (fuzz/).
set(VU_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-maybe-uninitialized)

# Test code is built to compile quickly: most of a test file's cost is GoogleTest's templates,
# which full optimisation and debug information make about twice as dear. The browser and its
# libraries keep the build type's flags.
# No precompiled headers: g++ 12 reads a 130 MB header image per file for no gain in CPU time, and
# its images differ from build to build, which would tie every test object's cache entry to the one
# folder that made the image instead of sharing it between clones.
set(VU_TEST_COMPILE_OPTIONS -O1 -g0)

# vu_add_library(<name> FOLDER <dir> [DEPENDS <targets>...] [EXCLUDE <regex>])
# Creates a static library from every .cpp under <dir>. A folder without sources
# yet makes no target, so empty subsystem folders wait for their code.
function(vu_add_library name)
    cmake_parse_arguments(ARG "" "FOLDER;EXCLUDE" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_FOLDER}/*.cpp")
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(NOT sources)
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE ${VU_WARNINGS})
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(TARGET ${dependency} OR dependency MATCHES "::")
            target_link_libraries(${name} PUBLIC ${dependency})
        endif()
    endforeach()
endfunction()

# vu_add_tests(<name> FOLDER <dir> DEPENDS <targets>... [EXCLUDE <regex>])
# One GoogleTest executable per test folder; every test becomes a CTest test.
function(vu_add_tests name)
    cmake_parse_arguments(ARG "" "FOLDER;EXCLUDE" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_FOLDER}/*.cpp")
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    target_compile_options(${name} PRIVATE ${VU_WARNINGS} ${VU_TEST_COMPILE_OPTIONS})
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(TARGET ${dependency} OR dependency MATCHES "::")
            target_link_libraries(${name} PRIVATE ${dependency})
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE vu_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
