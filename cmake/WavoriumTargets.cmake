# Small helpers so that every folder declares its targets the same way.

# Our own code builds with JUCE's recommended warnings (-Wall -Wextra and more); CI makes
# them errors, so a warning never piles up unseen.
function(wavorium_warnings target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    if(WAVORIUM_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# The absolute paths of the listed files (relative ones are of the calling folder) in <out>.
# A listed file that is missing stops the configure step and names it: nothing drops out of
# a build without a word.
#   wavorium_existing_files(<out> <owner> <kind> files...)
function(wavorium_existing_files out owner kind)
    set(_paths "")
    foreach(_file IN LISTS ARGN)
        get_filename_component(_path "${_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        if(NOT EXISTS "${_path}")
            message(FATAL_ERROR "${owner}: ${kind} ${_file} is missing (${_path})")
        endif()
        list(APPEND _paths "${_path}")
    endforeach()
    set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# A static library of the calling folder from the files it lists (an interface library of
# the same name and usage while it lists headers only).
#   wavorium_folder_library(NAME name [LIBS ...] SOURCES files...)
function(wavorium_folder_library)
    cmake_parse_arguments(ARG "" "NAME" "LIBS;SOURCES" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "${ARG_NAME}: the library lists no SOURCES")
    endif()
    wavorium_existing_files(_files ${ARG_NAME} source ${ARG_SOURCES})
    set(_compiled ${_files})
    list(FILTER _compiled INCLUDE REGEX "\\.cpp$")
    if(NOT _compiled)
        add_library(${ARG_NAME} INTERFACE ${_files})
        target_include_directories(${ARG_NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${ARG_NAME} STATIC ${_files})
    target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    wavorium_warnings(${ARG_NAME})
endfunction()

# Adds the listed folders of the calling folder; a listed folder that is missing stops the
# configure step and names it.
function(wavorium_add_folders)
    foreach(_dir IN LISTS ARGN)
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt")
            file(RELATIVE_PATH _path "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}")
            message(FATAL_ERROR "Folder ${_path} is missing (no CMakeLists.txt)")
        endif()
        add_subdirectory(${_dir})
    endforeach()
endfunction()

# Every symbol of a shared library resolved at link time, except under the sanitizers,
# whose runtime the loading program brings.
function(wavorium_no_undefined target)
    if(NOT WAVORIUM_SANITIZE AND NOT WAVORIUM_THREAD_SANITIZER)
        target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# A shared library with the file name the product uses ("bxm.dll", "Wavorium.dll"...).
#   wavorium_shared_module(NAME target FILE "name.dll" SOURCES ... LIBS ... [STAGE subdir])
function(wavorium_shared_module)
    cmake_parse_arguments(ARG "" "NAME;FILE;STAGE" "SOURCES;LIBS" ${ARGN})
    add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
    get_filename_component(_base "${ARG_FILE}" NAME_WE)
    get_filename_component(_ext "${ARG_FILE}" LAST_EXT)
    set_target_properties(${ARG_NAME} PROPERTIES
        PREFIX ""
        OUTPUT_NAME "${_base}"
        SUFFIX "${_ext}"
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    wavorium_no_undefined(${ARG_NAME})
    wavorium_warnings(${ARG_NAME})
    if(DEFINED ARG_STAGE)
        add_custom_command(TARGET ${ARG_NAME} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory "${WAVORIUM_STAGE_DIR}/${ARG_STAGE}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${ARG_NAME}>"
                    "${WAVORIUM_STAGE_DIR}/${ARG_STAGE}/${ARG_FILE}")
    endif()
endfunction()

# Test code builds at -O0: it is mostly GoogleTest's large generated functions, on which an
# optimiser spends most of a test file's compile time, and it only drives and measures the
# product's libraries, which keep the tree's own flags. The measurements themselves
# (tests/support) are a library of the tree's level. (x86-64 without -march has no fused
# multiply-add to contract to, so the figures a test computes do not move with the level.)
function(wavorium_test_code target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
endfunction()

# A GoogleTest program registered with CTest, one CTest entry per test case.
#   wavorium_add_test(NAME name SOURCES ... LIBS ... [LABELS unit|gui|e2e ...] [GUI])
# Tests labelled "unit" need no display and also run under the sanitizers.
# GUI tests get a JUCE GUI initialiser in their main and run under Xvfb.
function(wavorium_add_test)
    cmake_parse_arguments(ARG "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
    if(ARG_GUI AND NOT WAVORIUM_GUI)
        return()
    endif()
    # A listed source that is missing stops the configure step: a suite never quietly
    # shrinks.
    wavorium_existing_files(_sources ${ARG_NAME} "test source" ${ARG_SOURCES})
    add_executable(${ARG_NAME} ${_sources})
    # A program's test files share GoogleTest's and JUCE's templates, which each file would
    # otherwise instantiate and generate on its own: its files build in batches of eight,
    # which take 42 % less compile time than the same files one by one.
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    if(ARG_GUI)
        target_link_libraries(${ARG_NAME} PRIVATE wavorium_test_main_gui)
    else()
        target_link_libraries(${ARG_NAME} PRIVATE wavorium_test_main)
    endif()
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
    wavorium_warnings(${ARG_NAME})
    wavorium_test_code(${ARG_NAME})
    # gcc takes a test file included into a batch for a header, and so warns of fixtures kept
    # in the file's anonymous namespace; each batch is still one translation unit.
    target_compile_options(${ARG_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    # Every test program reads the same GoogleTest and JUCE headers first: they are parsed
    # once per tree (tests/support), which halves a typical test file's compile time.
    if(ARG_GUI)
        target_precompile_headers(${ARG_NAME} REUSE_FROM wavorium_test_pch_gui)
    else()
        target_precompile_headers(${ARG_NAME} REUSE_FROM wavorium_test_pch)
    endif()
    if(ARG_DEPENDS)
        add_dependencies(${ARG_NAME} ${ARG_DEPENDS})
    endif()
    set(_labels ${ARG_LABELS})
    if(NOT _labels)
        if(ARG_GUI)
            set(_labels gui)
        else()
            set(_labels unit)
        endif()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # End-to-end tests start servers and programs with timed waits: they run alone, so a
    # busy machine does not starve them.
    set(_serial FALSE)
    if("e2e" IN_LIST _labels)
        set(_serial TRUE)
    endif()
    # Tests with windows share the run's one virtual display and some read its pixels back:
    # a window of a test running beside them could cover what they probe, so they take turns.
    set(_locks "")
    if("gui" IN_LIST _labels)
        set(_locks RESOURCE_LOCK display)
    endif()
    # What the sanitizer tree builds: the display-free tests and the fuzzers, nothing else.
    if("unit" IN_LIST _labels)
        add_dependencies(wavorium_unit_checks ${ARG_NAME})
    endif()
    gtest_discover_tests(${ARG_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${_labels}" TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL ${_serial}
                   ${_locks}
                   ENVIRONMENT "WAVORIUM_STAGE_DIR=${WAVORIUM_STAGE_DIR}")
endfunction()

# Adds the listed folders of the calling folder; a listed folder that is missing stops the
# configure step, so a suite never quietly shrinks.
function(wavorium_add_test_dirs)
    foreach(_dir IN LISTS ARGN)
        if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt")
            message(FATAL_ERROR "Test folder tests/${_dir} is missing")
        endif()
        add_subdirectory(${_dir})
    endforeach()
endfunction()
