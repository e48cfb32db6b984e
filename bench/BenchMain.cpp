#include <benchmark/benchmark.h>

// One main for every benchmark file of tavrin-bench.
BENCHMARK_MAIN();
