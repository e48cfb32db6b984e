# The benchmarks: outside the default build, made by `make bench`, `make bench-peers` and
# `make bench-editor`. Every bench/*.cpp goes into the Google Benchmark program tavrin-bench.

file(GLOB TAVRIN_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
if(TAVRIN_BENCH_SOURCES)
    add_executable(tavrin-bench EXCLUDE_FROM_ALL ${TAVRIN_BENCH_SOURCES})
    tavrin_link_shared(tavrin-bench)
    # The key sweep sings through the render tool's voice (tools/render/SungLine.h).
    target_link_libraries(tavrin-bench PRIVATE benchmark::benchmark tavrin_host tavrin_render_core)
endif()

# The side-by-side comparison with Rubber Band and SoundTouch (`make bench-peers`): a program of
# its own, so the peers' libraries stay out of everything else.
add_executable(tavrin-peer-bench EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/bench/peers/PeerBench.cpp")
tavrin_link_shared(tavrin-peer-bench)
target_link_libraries(tavrin-peer-bench PRIVATE tavrin_render_core PkgConfig::PEER_SHIFTERS)

# The web engine's cost with the editor open (`make bench-editor`): loads the built VST3, so it
# needs the bundle and its helper; measures processes and X paints, not Google Benchmark loops.
add_executable(tavrin-webengine-bench EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/bench/webengine/WebEngineBench.cpp")
tavrin_link_shared(tavrin-webengine-bench)
target_link_libraries(tavrin-webengine-bench PRIVATE tavrin_render_core X11 Xdamage Xfixes)
add_dependencies(tavrin-webengine-bench Tavrin_VST3)
