# JUCE is compiled once per tree, into two position-independent static libraries:
#   wavorium_juce_core  files, threads, messages, audio buffers, MIDI and audio devices:
#                       what the platform layer, the engine framework and the engines' plug-in
#                       layers may use;
#   wavorium_juce_gui   graphics, components, windows and the plug-in format helpers: only the
#                       player, its user interface and the programs link it.
# Both are compiled with every module's settings, so each header reads the same everywhere;
# consumers see JUCE's headers and definitions but never recompile its module sources.
# (JUCE's own module targets would compile their sources into every consumer.)

set(WAVORIUM_JUCE_CORE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats)
set(WAVORIUM_JUCE_GUI_MODULES
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_processors
    juce_audio_utils)

# What every JUCE compile and every consumer shares: the modules' definitions and header
# folders, and the settings of this product.
add_library(wavorium_juce_settings INTERFACE)
foreach(_m IN LISTS WAVORIUM_JUCE_CORE_MODULES WAVORIUM_JUCE_GUI_MODULES)
    target_compile_definitions(wavorium_juce_settings INTERFACE
        $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(wavorium_juce_settings SYSTEM INTERFACE
        $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
# The plug-in format headers juce_audio_processors reads while it compiles.
foreach(_h juce_vst3_headers juce_lilv_headers juce_ara_headers)
    if(TARGET juce::${_h})
        target_include_directories(wavorium_juce_settings SYSTEM INTERFACE
            $<TARGET_PROPERTY:juce::${_h},INTERFACE_INCLUDE_DIRECTORIES>)
    endif()
endforeach()
# No juce_recommended_config_flags: its -O3 only repeats the Release flags, and coming last on
# every command line it would overrule a tree's or a target's own optimisation level (the
# sanitizer tree's, the tests').
target_compile_definitions(wavorium_juce_settings INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

# The module sources of a list of modules, as JUCE's module targets name them.
function(wavorium_juce_sources out)
    set(_sources)
    foreach(_m IN LISTS ARGN)
        get_target_property(_s juce::${_m} INTERFACE_SOURCES)
        list(APPEND _sources ${_s})
    endforeach()
    set(${out} ${_sources} PARENT_SCOPE)
endfunction()

# A tree may link another tree's compiled JUCE instead of compiling its own: the sanitizer
# tree links the main tree's, since it compiles JUCE without instrumentation anyway and the
# module sources were a sixth of its clean build. Both trees take the module settings above
# from this file, so the headers read the same on both sides; the libraries are plain C++
# against the same standard library, whichever of gcc or clang compiled them.
set(WAVORIUM_JUCE_FROM "" CACHE PATH
    "A build tree whose compiled JUCE libraries this tree links instead of compiling its own")

if(WAVORIUM_JUCE_FROM)
    foreach(_lib wavorium_juce_core wavorium_juce_gui)
        set(_archive "${WAVORIUM_JUCE_FROM}/lib${_lib}.a")
        if(NOT EXISTS "${_archive}")
            message(FATAL_ERROR "WAVORIUM_JUCE_FROM: ${_archive} is missing; build that tree "
                                "first, or leave WAVORIUM_JUCE_FROM empty to compile JUCE here")
        endif()
        add_library(${_lib} STATIC IMPORTED GLOBAL)
        set_target_properties(${_lib} PROPERTIES IMPORTED_LOCATION "${_archive}")
    endforeach()
    # An imported library has no compile of its own: what it needs is only passed on.
    set(_juce_scope INTERFACE)
else()
    wavorium_juce_sources(_core_sources ${WAVORIUM_JUCE_CORE_MODULES})
    add_library(wavorium_juce_core STATIC ${_core_sources})
    wavorium_juce_sources(_gui_sources ${WAVORIUM_JUCE_GUI_MODULES})
    add_library(wavorium_juce_gui STATIC ${_gui_sources})
    set_target_properties(wavorium_juce_core wavorium_juce_gui PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        UNITY_BUILD OFF)
    # The sanitizer tree checks our code, not JUCE's: its module sources compile without the
    # instrumentation, in about half the time. The allocator and the string functions stay
    # intercepted for the whole program, so what our code does to memory JUCE hands it, or
    # hands JUCE, is still checked.
    if(WAVORIUM_SANITIZE)
        target_compile_options(wavorium_juce_core PRIVATE -fno-sanitize=address,undefined)
        target_compile_options(wavorium_juce_gui PRIVATE -fno-sanitize=address,undefined)
    endif()
    set(_juce_scope PUBLIC)
endif()
target_link_libraries(wavorium_juce_core ${_juce_scope} wavorium_juce_settings
    juce::juce_atomic_wrapper juce::pkgconfig_juce_audio_devices_LINUX_DEPS z rt
    ${CMAKE_DL_LIBS} pthread)
# JUCE's image loaders use the system's libpng and libjpeg.
target_link_libraries(wavorium_juce_gui ${_juce_scope} wavorium_juce_core
    juce::pkgconfig_juce_graphics_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

# The headers that the precompiled headers of the GUI libraries (top folder) and of the test
# programs (tests/support) share: JUCE's non-GUI modules and the standard headers most files
# read.
set(WAVORIUM_PCH_CORE_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_audio_basics/juce_audio_basics.h>
    <algorithm>
    <atomic>
    <cmath>
    <functional>
    <map>
    <memory>
    <string>
    <thread>
    <vector>)
set(WAVORIUM_PCH_GUI_HEADERS <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>)
