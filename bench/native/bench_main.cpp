// The native benchmarks' entry: runs them as Google Benchmark does, and fails when one found a wrong result.
#include <benchmark/benchmark.h>

#include "bench_strokes.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return korvel::benchmarkResultWrong() ? 1 : 0;
}
