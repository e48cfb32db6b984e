# Google Benchmark executables: every bench/*.cpp goes into tavrin-bench.

file(GLOB TAVRIN_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
if(TAVRIN_BENCH_SOURCES)
    add_executable(tavrin-bench ${TAVRIN_BENCH_SOURCES})
    tavrin_link_shared(tavrin-bench)
    target_link_libraries(tavrin-bench PRIVATE benchmark::benchmark)
endif()
