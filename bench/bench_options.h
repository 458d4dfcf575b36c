// The benchmarks' own "--name=value" options, taken out of the command line before
// the rest goes to Google Benchmark.
//
//     int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, {{"--data=", &dataFolder}}); }
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

struct Option {
    const char* prefix;     // "--data=": the value follows it in the same argument
    std::string* value;
};

// Sets each option given, runs the benchmarks the rest selects; 1 on an argument
// neither knows.
inline int runBenchmarks(int argc, char** argv, std::initializer_list<Option> options)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; i++) {
        bool taken = false;
        for (const Option& option : options) {
            const size_t n = std::strlen(option.prefix);
            if (i > 0 && std::strncmp(argv[i], option.prefix, n) == 0) {
                *option.value = argv[i] + n;
                taken = true;
                break;
            }
        }
        if (!taken)
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
