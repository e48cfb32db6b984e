// Entry point of tavrin-bench; every other bench/*.cpp only registers benchmarks.
// --key-sweep registers the slow 24-key detection sweep and, unless a filter is given, runs it alone;
// --band-sweep does the same for the band side chain's sweep.
#include "BandSweep.h"
#include "KeySweep.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

int main (int argc, char** argv)
{
    std::vector<char*> args;
    bool sweep = false, bandSweep = false, filtered = false;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--key-sweep") == 0)
        {
            sweep = true;
            continue;
        }
        if (std::strcmp (argv[i], "--band-sweep") == 0)
        {
            bandSweep = true;
            continue;
        }
        filtered = filtered || std::strncmp (argv[i], "--benchmark_filter", 18) == 0;
        args.push_back (argv[i]);
    }
    static char onlySweep[] = "--benchmark_filter=KeySweep";
    static char onlyBandSweep[] = "--benchmark_filter=BandSweep";
    if (sweep)
    {
        tvr::bench::registerKeySweep();
        if (! filtered)
            args.push_back (onlySweep);
    }
    if (bandSweep)
    {
        tvr::bench::registerBandSweep();
        if (! filtered && ! sweep)
            args.push_back (onlyBandSweep);
    }

    auto count = (int) args.size();
    args.push_back (nullptr);
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
