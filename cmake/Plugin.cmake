# The plug-in. Its shared-code target "Tavrin" is a static library holding JUCE's modules and our
# shell (source/processor) and editor code, over the DSP library (cmake/Engine.cmake); the VST3,
# LV2 and Standalone, the tests, the benchmarks and the tools all link that one library, so the
# modules are compiled once.

# LV2: JUCE writes the bundle's Turtle files after the build by running a helper on the built
# binary. Debian ships that helper ready-built (juce::juce_lv2_helper); JUCE's own CMake would try to
# build one under the same name, which collides with Debian's imported target, so the plain name is
# bound to Debian's binary first and JUCE then uses it.
if(TARGET juce::juce_lv2_helper AND NOT TARGET juce_lv2_helper)
    get_target_property(tavrin_lv2_helper juce::juce_lv2_helper IMPORTED_LOCATION_NONE)
    add_executable(juce_lv2_helper IMPORTED GLOBAL)
    set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION "${tavrin_lv2_helper}")
endif()

juce_add_plugin(Tavrin
    PRODUCT_NAME "Tavrin"
    COMPANY_NAME "Orlomar"
    COMPANY_WEBSITE "https://orlomar.com"
    COMPANY_EMAIL "support@orlomar.com"
    PLUGIN_MANUFACTURER_CODE Olmr
    PLUGIN_CODE Tvrn
    VERSION 1.0.0
    FORMATS VST3 LV2 Standalone
    LV2URI "https://orlomar.com/plugins/tavrin"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Debian's JUCE falls back to the product name as the LV2 URI (and says so in a #warning) unless
# the URI is defined before its settings check, which comes before the header JUCE writes it into;
# so it is defined for every target that sees the plug-in's settings.
get_target_property(tavrin_lv2_uri Tavrin JUCE_LV2URI)
target_compile_definitions(Tavrin PUBLIC JucePlugin_LV2URI="${tavrin_lv2_uri}")
if(TARGET Tavrin_LV2)
    # JUCE's LV2 wrapper describes parameters only as patch properties, which hosts cannot read the
    # values of. Its two entry points are renamed here and wrapped by ours, which add a control port
    # per parameter and write the bundle's Turtle (source/processor/Lv2Entry.cpp).
    target_compile_definitions(Tavrin_LV2 PRIVATE
        lv2_descriptor=tavrin_juce_lv2_descriptor
        lv2ui_descriptor=tavrin_juce_lv2ui_descriptor)
    target_sources(Tavrin_LV2 PRIVATE "${CMAKE_SOURCE_DIR}/source/processor/Lv2Entry.cpp")
endif()

file(GLOB_RECURSE TAVRIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/editor/*.cpp")
# The LV2 entry points go into the LV2 binary alone (below).
list(FILTER TAVRIN_SOURCES EXCLUDE REGEX "/Lv2Entry\\.cpp$")
target_sources(Tavrin PRIVATE ${TAVRIN_SOURCES})
# Our warnings on our sources only: the same target compiles JUCE's module sources.
set_source_files_properties(${TAVRIN_SOURCES} PROPERTIES COMPILE_OPTIONS "${TAVRIN_WARNING_FLAGS};${TAVRIN_MATHS_FLAGS}")
target_include_directories(Tavrin PUBLIC "${CMAKE_SOURCE_DIR}/source")
target_link_libraries(Tavrin PUBLIC tavrin_dsp)

target_compile_definitions(Tavrin
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        # Headless hosts pump the message loop by hand to receive latency notices.
        JUCE_MODAL_LOOPS_PERMITTED=1
        # Debian's JUCE would link Ogg/FLAC from the system; WAV and AIFF are all we read.
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_FLAC=0
        # The tests and tavrin-render load the built VST3 through JUCE's own hosting.
        JUCE_PLUGINHOST_VST3=1
        # VST3 hosts send controllers as parameters; keep JUCE's emulation so MIDI learn works.
        JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1)

target_link_libraries(Tavrin
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)

set(TAVRIN_VST3_BUNDLE "${CMAKE_BINARY_DIR}/Tavrin_artefacts/$<CONFIG>/VST3/Tavrin.vst3")
set(TAVRIN_LV2_BUNDLE "${CMAKE_BINARY_DIR}/Tavrin_artefacts/$<CONFIG>/LV2/Tavrin.lv2")

# Links a target of ours against the shared library, seeing the same module headers (as system
# headers; our own folder comes with the DSP library) and building with our warnings.
function(tavrin_link_shared target)
    target_include_directories(${target} SYSTEM PRIVATE
        "$<FILTER:$<TARGET_PROPERTY:Tavrin,INCLUDE_DIRECTORIES>,EXCLUDE,^${CMAKE_SOURCE_DIR}/source$>")
    target_link_libraries(${target} PRIVATE Tavrin tavrin_warnings)
endfunction()
