# Third-party pieces, all from Debian's archive (installed by tools/bootstrap.sh).

# ccache makes rebuilds and parallel build trees cheap; relative paths let trees share hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Debian's JUCE 7.0.5 (juce-modules-source), with its bundled VST3 SDK.
find_package(JUCE CONFIG REQUIRED)

# JUCE's folders are system include folders for whatever uses them: warnings inside JUCE's headers
# (and those our flags would raise there) are JUCE's business and never show in our build.
get_property(tavrin_juce_modules GLOBAL PROPERTY _juce_module_names)
foreach(module IN LISTS tavrin_juce_modules ITEMS juce_vst3_headers juce_lilv_headers)
    if(TARGET ${module})
        get_target_property(module_dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
        if(module_dirs)
            set_property(TARGET ${module} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${module_dirs})
        endif()
    endif()
endforeach()

if(TAVRIN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    enable_testing()
endif()

if(TAVRIN_BUILD_BENCH)
    find_package(benchmark REQUIRED)
    # Rubber Band and SoundTouch, the pitch shifters the side-by-side benchmark measures Tavrin
    # against; linked into that benchmark only, never into the plug-in.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PEER_SHIFTERS REQUIRED IMPORTED_TARGET rubberband soundtouch)
endif()
