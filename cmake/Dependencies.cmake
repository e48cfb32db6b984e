# Third-party pieces, all from Debian's archive (installed by tools/bootstrap.sh).

# ccache makes rebuilds and parallel build trees cheap; relative paths let trees share hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Debian's JUCE 7.0.5 (juce-modules-source), with its bundled VST3 SDK.
find_package(JUCE CONFIG REQUIRED)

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
