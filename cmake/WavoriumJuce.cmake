# JUCE is compiled once, into one position-independent static library that every
# program, engine file and test links. Consumers see JUCE's headers and definitions
# but never recompile its module sources.

set(WAVORIUM_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_graphics
    juce_gui_basics
    juce_gui_extra)

add_library(wavorium_juce STATIC)
set_target_properties(wavorium_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(_juce_module_targets)
foreach(_m IN LISTS WAVORIUM_JUCE_MODULES)
    list(APPEND _juce_module_targets juce::${_m})
endforeach()

target_link_libraries(wavorium_juce
    PRIVATE ${_juce_module_targets}
    PUBLIC juce::juce_recommended_config_flags)

target_compile_definitions(wavorium_juce PUBLIC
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

# Re-export what the module targets give their consumers, without their sources.
target_include_directories(wavorium_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:wavorium_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(wavorium_juce INTERFACE
    $<TARGET_PROPERTY:wavorium_juce,COMPILE_DEFINITIONS>)

# JUCE's image loaders use the system's libpng and libjpeg. Declared here, every program
# links them after this library, where the linker (--as-needed) keeps them.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(wavorium_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
