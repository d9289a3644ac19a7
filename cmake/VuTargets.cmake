# Helpers that turn a folder into a target. Sources are collected from the
# folder so that adding a class means adding its two files, nothing more.

include("${CMAKE_CURRENT_LIST_DIR}/VuTestSuites.cmake")

# g++ 12 reports false "maybe uninitialized" warnings inside std::variant copies, which every
# property-list value makes; the check stays on in clang builds (fuzz/).
set(VU_WARNINGS -Wall -Wextra -Wno-missing-field-initializers -Wno-maybe-uninitialized)

# Test code is built to compile quickly: most of a test file's cost is GoogleTest's templates,
# which full optimisation and debug information make about twice as dear. -Og runs the fewest
# optimisation passes that still keep the templates' code small (measured on test batches: 9 to
# 18 % less CPU time than -O1; -O0 costs more, emitting everything it does not inline). The
# browser and its libraries keep the build type's flags.
# No precompiled headers: g++ 12 reads a 130 MB header image per file for no gain in CPU time, and
# its images differ from build to build, which would tie every test object's cache entry to the one
# folder that made the image instead of sharing it between clones.
set(VU_TEST_COMPILE_OPTIONS -Og -g0)

# Test and benchmark executables are linked by lld where it is installed: it links the same
# libraries, debug information and all, in under half the CPU time of the default linker (measured:
# 3.3 against 7.5 CPU s for a test executable), and there are some forty of them. The browser keeps
# the default linker.
find_program(VU_LLD_PROGRAM ld.lld)
set(VU_TEST_LINK_OPTIONS "")
if(VU_LLD_PROGRAM)
    set(VU_TEST_LINK_OPTIONS -fuse-ld=lld)
endif()

# Unity batches: the sources of a target are compiled many at a time as one translation unit, so
# the headers and template instances that they share (the standard library's, GoogleTest's) are
# parsed and optimised once per batch instead of once per file. The batches are written here rather
# than by CMake's UNITY_BUILD, whose files include each source by its absolute path: ours name it
# relative to the source root, so a batch compiles the same in every clone and the compiler cache
# serves it to all of them. A batch takes a target's files across its folders, in the order of their
# paths, up to 32 for a library and 64 for a test executable. Measured at the test command's flags
# (CPU s, libraries at -O2 -g0 on four libraries of 194 files, tests at -Og -g0 on six test
# executables of 164 files): a folder's files in batches of 8 (libraries) and 16 (tests) cost 329
# and 302; across folders, 280 and 197 with batches of 16 and 32, 223 and 185 with 32 and 64.
# Larger library batches gained nothing past the noise (32: 187, 48: 173, 64: 184) and make a
# long pole of one batch that the other core waits for. A library batch of 32 needs up to 0.7 GB,
# a test batch of 52 files 1.2 GB.
# All the files of a target can share a translation unit, so the names private to a file
# (anonymous namespaces, statics) must be unique in its target; the compiler says which are not.
# -DVU_UNITY_BATCH_SIZE=1 compiles every file alone (quicker when editing one file over and over).
set(VU_UNITY_BATCH_SIZE_HELP
    "Most source files in one unity batch of a library; test executables take twice as many (1 compiles each file alone)")
# A build folder configured when batches were eight files of one folder kept that default in its
# cache; it takes the new one, so that its batches are those of every other clone and of CI (the
# compiler cache is shared). A size someone chose stays.
get_property(VU_UNITY_BATCH_SIZE_OLD_HELP CACHE VU_UNITY_BATCH_SIZE PROPERTY HELPSTRING)
if(VU_UNITY_BATCH_SIZE_OLD_HELP STREQUAL "Source files per unity batch (1 compiles each file alone)"
        AND VU_UNITY_BATCH_SIZE EQUAL 8)
    set(VU_UNITY_BATCH_SIZE 32 CACHE STRING "${VU_UNITY_BATCH_SIZE_HELP}" FORCE)
endif()
set(VU_UNITY_BATCH_SIZE 32 CACHE STRING "${VU_UNITY_BATCH_SIZE_HELP}")

# Replaces <target>'s sources by unity batches at the end of the calling folder's CMakeLists.txt,
# when every source and source property is known. Sources with flags or definitions of their own
# compile alone.
function(vu_unity_build target batch_size)
    if(VU_UNITY_BATCH_SIZE GREATER 1)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL vu_write_unity_batches [[${target}]] ${batch_size})")
    endif()
endfunction()

function(vu_write_unity_batches target batch_size)
    get_target_property(sources ${target} SOURCES)
    set(alone "")
    set(files "")
    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        set(own_settings "")
        # A file that includes headers which define names as macros (Xlib's) compiles alone.
        foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
            get_source_file_property(value "${source}" ${property})
            if(value)
                set(own_settings TRUE)
            endif()
        endforeach()
        if(NOT path MATCHES "\\.cpp$" OR own_settings)
            list(APPEND alone "${source}")
            continue()
        endif()
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
        list(APPEND files "${relative}")
    endforeach()
    list(SORT files)

    # A batch ends after a file whose name hashes to a mark, once it holds three quarters of its
    # size, or when it is full. So where a batch ends depends on the names around that end, not on
    # how many files come before it: a file added or removed changes its own batch and now and then
    # the next, and the other batches keep their text and their name, and so their entries in the
    # compiler cache (simulated on today's targets with four times their files: an added file
    # changes 2.1 of 5.9 batches on average, where batches cut every 32 files would change 2.9 and
    # up to 9).
    math(EXPR least "(3 * ${batch_size} + 3) / 4")
    math(EXPR spread "(${batch_size} + 7) / 8")
    set(sizes "")
    set(count 0)
    foreach(file IN LISTS files)
        math(EXPR count "${count} + 1")
        string(SHA1 hash "${file}")
        string(SUBSTRING "${hash}" 0 6 hash)
        math(EXPR mark "0x${hash} % ${spread}")
        if(count EQUAL batch_size OR (count GREATER_EQUAL least AND mark EQUAL 0))
            list(APPEND sizes ${count})
            set(count 0)
        endif()
    endforeach()
    # A short last batch would pay the shared headers for a few files: it joins the one before,
    # and the two are split evenly when together they are too many for one.
    list(LENGTH sizes batch_count)
    if(count GREATER 0 AND count LESS least AND batch_count GREATER 0)
        list(POP_BACK sizes last)
        math(EXPR count "${last} + ${count}")
        if(count GREATER batch_size)
            math(EXPR half "${count} / 2")
            list(APPEND sizes ${half})
            math(EXPR count "${count} - ${half}")
        endif()
    endif()
    if(count GREATER 0)
        list(APPEND sizes ${count})
    endif()

    file(GLOB stale "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/*.cpp")
    set(batches "")
    set(next 0)
    foreach(size IN LISTS sizes)
        list(SUBLIST files ${next} ${size} members)
        math(EXPR next "${next} + ${size}")
        vu_write_unity_batch(batch "${target}" "${members}")
        list(APPEND batches "${batch}")
    endforeach()
    # A batch is named after its first file, so batches that were merged or split leave theirs behind.
    if(batches)
        list(REMOVE_ITEM stale ${batches})
    endif()
    if(stale)
        file(REMOVE ${stale})
    endif()
    # Only the batches compile: a source's own properties are shared with the other targets that
    # build it (the test kits), so the batched files leave this target rather than being marked.
    set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${batches})
endfunction()

function(vu_write_unity_batch out target members)
    list(GET members 0 first)
    string(REGEX REPLACE "\\.cpp$" "" name "${first}")
    string(REPLACE "/" "_" name "${name}")
    set(batch "${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${name}.cpp")
    set(content "// Generated by cmake/VuTargets.cmake: one unity batch of ${target}.\n")
    foreach(member IN LISTS members)
        string(APPEND content "#include \"${member}\"\n")
    endforeach()
    # Written only when it changes, so a reconfigure rebuilds nothing that stayed the same.
    file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
    # Sources are named from the root, which only this translation unit has on its include path.
    set_source_files_properties("${batch}" PROPERTIES INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}")
    # Included sources count as headers to g++: a class of one that derives from a type of its
    # anonymous namespace (every TEST_F of a fixture there) would be warned about, and GoogleTest's
    # guard against an ambiguous else only works in the main file. Neither warning applies to a batch.
    set_property(SOURCE "${batch}" APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage -Wno-dangling-else)
    set(${out} "${batch}" PARENT_SCOPE)
endfunction()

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
    vu_unity_build(${name} ${VU_UNITY_BATCH_SIZE})
endfunction()

# vu_add_tests(<name> FOLDER <dir> DEPENDS <targets>... [EXCLUDE <regex>] [OWN_DISPLAY])
# One GoogleTest executable per test folder; each of its suites becomes a CTest test (see
# VuTestSuites.cmake). With OWN_DISPLAY each suite runs on a virtual display of its own (tests of
# focus, clipboard and drags).
function(vu_add_tests name)
    cmake_parse_arguments(ARG "OWN_DISPLAY" "FOLDER;EXCLUDE" "DEPENDS" ${ARGN})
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
    target_link_options(${name} PRIVATE ${VU_TEST_LINK_OPTIONS})
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(TARGET ${dependency} OR dependency MATCHES "::")
            target_link_libraries(${name} PRIVATE ${dependency})
        endif()
    endforeach()
    target_link_libraries(${name} PRIVATE vu_test_support GTest::gtest GTest::gmock)
    if(ARG_OWN_DISPLAY)
        # CMake before 3.29 runs tests through this "emulator" on any build.
        set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/own-display")
    endif()
    # The tests draw with GTK's software renderer (a virtual display has no GPU anyway: GL there
    # is a CPU rasteriser that every GTK process would load and compile shaders for first) and
    # without the accessibility bridge, which every GTK process would try to reach over a
    # session bus the test machine does not run. A critical of GLib or GTK (a freed or missing
    # widget handed to GTK, a precondition broken) ends the test that met it, and the browser
    # processes it starts, instead of passing by in the output.
    vu_add_test_suites(${name} ENVIRONMENT "GDK_DEBUG=gl-disable" "GTK_A11Y=none" "G_DEBUG=fatal-criticals")
    math(EXPR test_batch_size "${VU_UNITY_BATCH_SIZE} * 2")
    vu_unity_build(${name} ${test_batch_size})
endfunction()
