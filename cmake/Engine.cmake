# The DSP library: the harmony engine (source/engine) and the voices and their building blocks
# (source/voice). Plain C++ with no JUCE at all, so the engine is made, prepared and run in a test
# with no plug-in client; the plug-in, the tests, the benchmarks and the tools all link it.
file(GLOB TAVRIN_DSP_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/voice/*.cpp")
add_library(tavrin_dsp STATIC ${TAVRIN_DSP_SOURCES})
target_include_directories(tavrin_dsp PUBLIC "${CMAKE_SOURCE_DIR}/source")
target_compile_features(tavrin_dsp PUBLIC cxx_std_20)
# Linked into the plug-in's shared object, whose exports are only the plug-in entry points.
set_target_properties(tavrin_dsp PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
target_link_libraries(tavrin_dsp PRIVATE tavrin_warnings tavrin_maths_flags)
