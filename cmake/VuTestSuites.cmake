# One CTest test per GoogleTest suite. A test executable takes 0.05 to 0.5 s to start (the ones that
# link WebKitGTK load some 190 shared libraries), far longer than most of its tests run, so the
# tests of a suite share one process: `<exe> --gtest_filter=<Suite>.*`. A suite of more cases than
# VU_TEST_CASES_PER_PROCESS is split into parts by GoogleTest's own sharding, so that a suite of
# slow engine tests does not keep one core busy while the other has nothing left to run.
#
# The list of suites is read from the executable after each link (as CMake's gtest_discover_tests
# does) and written as a CTest file that the folder's TEST_INCLUDE_FILES reads in. An executable
# that cannot list its tests fails the build with its output.
#
# This file is both the configure-time function and, run with `cmake -P`, the step that lists.

# Twelve cases of the slowest suites (the engine's, 1 to 3 s each) make a part of at most about
# half a minute; fast suites of more cases pay one more start of the executable per part.
set(VU_TEST_CASES_PER_PROCESS 12 CACHE STRING "Most test cases that one CTest test runs in one process")

# The sanitized builds run every case several times slower: their tests get that much more time.
if(VU_SANITIZE OR VU_TSAN)
    set(VU_TEST_TIME_SCALE 4 CACHE STRING "How many times the usual time a test case may take")
else()
    set(VU_TEST_TIME_SCALE 1 CACHE STRING "How many times the usual time a test case may take")
endif()

set(VU_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Suites whose cases each take in hundreds of thousands of items, as <Suite>=<seconds>: each case
# runs as a test of its own, bounded by the seconds its own work needs on a busy machine of two
# cores (times the time scale), not by the general bound of a case. Set before vu_add_tests.
set(VU_HEAVY_TEST_SUITES "")

# The sanitized run gives GLib's slices to malloc (G_SLICE=always-malloc, scripts/sanitizer-options),
# so that a GObject, a GVariant or a list node that nobody lets go is a leak the check sees. In the
# suites whose names match these expressions GTK, the engine, libsecret or GDBus leave their own
# slices in stacks that no function of theirs names (unwound, they run from a GTK signal or GDBus's
# thread through unnamed frames to GLib's allocator): there the slices stay GLib's, and a GObject
# of ours that is never let go goes unseen. Set before vu_add_tests.
set(VU_LIBRARY_SLICE_SUITES "")

# vu_add_test_suites(<target> [ENVIRONMENT <NAME=value>...])
# Registers the suites of test executable <target> as CTest tests, run in the folder's build
# directory, through the target's CROSSCOMPILING_EMULATOR when it has one.
function(vu_add_test_suites target)
    cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    # A list would be split into separate arguments of the command.
    string(REPLACE ";" "$<SEMICOLON>" environment "${ARG_ENVIRONMENT}")
    string(REPLACE ";" "$<SEMICOLON>" heavy_suites "${VU_HEAVY_TEST_SUITES}")
    set(slice_suites "")
    if(VU_SANITIZE)
        string(REPLACE ";" "$<SEMICOLON>" slice_suites "${VU_LIBRARY_SLICE_SUITES}")
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_EMULATOR=${emulator}"
            -D "TEST_WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_ENVIRONMENT=${environment}"
            -D "TEST_CASES_PER_PROCESS=${VU_TEST_CASES_PER_PROCESS}"
            -D "TEST_TIME_SCALE=${VU_TEST_TIME_SCALE}"
            -D "TEST_HEAVY_SUITES=${heavy_suites}"
            -D "TEST_LIBRARY_SLICE_SUITES=${slice_suites}"
            -D "TESTS_FILE=${tests_file}"
            -P "${VU_TEST_SUITES_SCRIPT}"
        COMMENT "Listing the test suites of ${target}"
        VERBATIM)
    # Before the first build the executable's tests are not known: a test that fails says so.
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "    include(\"${tests_file}\")\n"
        "else()\n"
        "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    # A change to the listing step relinks, and so lists again, every test executable.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VU_TEST_SUITES_SCRIPT}")
endfunction()

# The listing: "Suite." or "Prefix/Suite." (a parameterised suite) or "Suite/0.  # TypeParam = T"
# (one instance of a typed suite) on a line of its own, then each test of it indented by two
# spaces, a parameterised test followed by "  # GetParam() = ...". Returns the suites in order
# as <name>=<runnable cases>, with 0 cases for a suite whose tests are all disabled.
function(vu_parse_test_list out listing)
    # The comments print parameters and types, which may hold any character a list splits on.
    string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "" OR line MATCHES "^Running main\\(\\) from ")
            continue()
        elseif(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
            if(NOT suite STREQUAL "")
                list(APPEND suites "${suite}=${cases}")
            endif()
            set(suite "${CMAKE_MATCH_1}")
            set(cases 0)
            set(suite_disabled FALSE)
            if(suite MATCHES "(^|/)DISABLED_")
                set(suite_disabled TRUE)
            endif()
        elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
            if(NOT suite_disabled AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
                math(EXPR cases "${cases} + 1")
            endif()
        else()
            message(FATAL_ERROR "Unexpected line in the test list of ${TEST_EXECUTABLE}:\n  ${line}")
        endif()
    endforeach()
    if(NOT suite STREQUAL "")
        list(APPEND suites "${suite}=${cases}")
    endif()
    set(${out} "${suites}" PARENT_SCOPE)
endfunction()

function(vu_write_test_suites)
    if(NOT EXISTS "${TEST_EXECUTABLE}")
        message(FATAL_ERROR "No test executable at ${TEST_EXECUTABLE}")
    endif()
    math(EXPR listing_timeout "60 * ${TEST_TIME_SCALE}")
    execute_process(
        COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${TEST_WORKING_DIRECTORY}"
        TIMEOUT ${listing_timeout}
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
    endif()
    vu_parse_test_list(suites "${listing}")

    # GoogleTest prints "[  SKIPPED ]" for each skipped test, and CTest's skip expression wins over
    # a failed exit. The suite is a skip only when nothing passed and the list of skipped tests is
    # not followed by a list of failed ones.
    set(skipped_only "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+([^[]|$)")
    set(script "")
    foreach(entry IN LISTS suites)
        string(REGEX REPLACE "=[0-9]+$" "" suite "${entry}")
        string(REGEX REPLACE "^.*=" "" cases "${entry}")
        set(parts 1)
        set(case_seconds "")
        foreach(heavy IN LISTS TEST_HEAVY_SUITES)
            string(REGEX REPLACE "=[0-9]+$" "" heavy_suite "${heavy}")
            if(heavy_suite STREQUAL suite)
                string(REGEX REPLACE "^.*=" "" case_seconds "${heavy}")
            endif()
        endforeach()
        if(case_seconds AND cases GREATER 1)
            set(parts ${cases})
        elseif(cases GREATER TEST_CASES_PER_PROCESS)
            math(EXPR parts "(${cases} + ${TEST_CASES_PER_PROCESS} - 1) / ${TEST_CASES_PER_PROCESS}")
            # An odd number of parts: the cases of a suite run on two engines alternate between
            # them, and an even number would give one part all the slow engine's cases.
            math(EXPR parts "${parts} + 1 - ${parts} % 2")
        endif()
        math(EXPR last_part "${parts} - 1")
        # CTest would run two suites of one name from two executables under that one name.
        string(APPEND script
            "if(DEFINED vu_suite_${suite})\n"
            "    message(FATAL_ERROR \"Two test executables have a suite named ${suite}: \${vu_suite_${suite}} and ${TEST_EXECUTABLE}\")\n"
            "endif()\n"
            "set(vu_suite_${suite} [==[${TEST_EXECUTABLE}]==])\n")
        set(library_slices FALSE)
        foreach(pattern IN LISTS TEST_LIBRARY_SLICE_SUITES)
            if(suite MATCHES "${pattern}")
                set(library_slices TRUE)
            endif()
        endforeach()
        foreach(part RANGE ${last_part})
            set(name "${suite}")
            set(environment "${TEST_ENVIRONMENT}")
            if(library_slices)
                list(APPEND environment "G_SLICE=")
            endif()
            # The tests' own waits (tests/support/TimeScale.h) stretch by as much as CTest's limit.
            if(NOT TEST_TIME_SCALE EQUAL 1)
                list(APPEND environment "VU_TEST_TIME_SCALE=${TEST_TIME_SCALE}")
            endif()
            # Round robin: part k runs the suite's cases k, k + parts, k + 2 * parts, ...
            set(part_cases ${cases})
            if(parts GREATER 1)
                math(EXPR number "${part} + 1")
                string(APPEND name "#${number}of${parts}")
                list(APPEND environment "GTEST_TOTAL_SHARDS=${parts}" "GTEST_SHARD_INDEX=${part}")
                math(EXPR part_cases "(${cases} - ${part} + ${parts} - 1) / ${parts}")
            endif()
            # As much time as one test had alone for the first case, and a further 20 s for each
            # other (the slowest case runs under 20 s; most run under one).
            math(EXPR timeout "(120 + 20 * (${part_cases} - 1)) * ${TEST_TIME_SCALE}")
            if(case_seconds)
                math(EXPR timeout "${case_seconds} * ${TEST_TIME_SCALE}")
            endif()
            if(part_cases EQUAL 0)
                set(timeout 120)
            endif()
            string(APPEND script
                "add_test([==[${name}]==]")
            foreach(argument IN LISTS TEST_EMULATOR ITEMS "${TEST_EXECUTABLE}" "--gtest_filter=${suite}.*")
                string(APPEND script " [==[${argument}]==]")
            endforeach()
            string(APPEND script ")\n"
                "set_tests_properties([==[${name}]==] PROPERTIES"
                " WORKING_DIRECTORY [==[${TEST_WORKING_DIRECTORY}]==]"
                " TIMEOUT ${timeout}"
                " ENVIRONMENT [==[${environment}]==]"
                " SKIP_REGULAR_EXPRESSION [==[${skipped_only}]==]")
            if(part_cases EQUAL 0)
                string(APPEND script " DISABLED TRUE")
            endif()
            string(APPEND script ")\n")
        endforeach()
    endforeach()
    file(WRITE "${TESTS_FILE}" "${script}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
    vu_write_test_suites()
endif()
