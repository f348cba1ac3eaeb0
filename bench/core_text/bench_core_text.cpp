// How parsing grows with its input: the generic parser and the string-file reader on texts of n and 10n
// entries, in one run; the larger text is the figure, the smaller its yardstick, and ten times the input
// should take at most fifteen times as long.
#include "core/text/parse_tree.h"
#include "core/text/string_package.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// Groups of pairs and lists under names in random order, as effect and terrain files hold them.
std::string parserText(int groups) {
    std::mt19937 random(static_cast<std::uint32_t>(groups));
    std::string text;
    for (int g = 0; g < groups; ++g) {
        text += "group" + std::to_string(random() % 100000) + " {\n";
        for (int p = 0; p < 8; ++p) {
            text += "\tkey" + std::to_string(random() % 1000) + "\t" + std::to_string(random()) + " units\n";
        }
        text += "\tlist [\n\t\tone\n\t\ttwo three\n\t]\n\t// a comment\n}\n";
    }
    return text;
}

std::string stringFileText(int references) {
    std::string text = "VERSION 1\nCONFIG W:\\bin\\striped.cfg\n";
    for (int r = 0; r < references; ++r) {
        text += "REFERENCE TEXT_" + std::to_string(r) + "\nFLAGS HUD\n";
        text += "LANG_ENGLISH \"A line of text, number " + std::to_string(r) + "\\nand its second line\"\n";
    }
    return text + "ENDMARKER\n";
}

void BM_ParseTree(benchmark::State& state) {
    const std::string text = parserText(static_cast<int>(state.range(0)));
    CParseTree tree;
    // Parsing with cleaning first deletes the previous parse's contents: that is part of each parse timed here,
    // as it is of a tree parsed again in the program.
    for (auto _ : state) {
        const char* cursor = text.c_str();
        benchmark::DoNotOptimize(tree.ParseText(&cursor, true, 0));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    if (state.range(0) == 2000) {
        state.SetLabel("yardstick=BM_ParseTree/200 goal=15");
    }
}

void BM_StringFile(benchmark::State& state) {
    const std::string text = stringFileText(static_cast<int>(state.range(0)));
    CStringPackage package;
    // Each load starts a language, which forgets the previous load's entries, as a change of language does.
    for (auto _ : state) {
        package.BeginLanguage();
        benchmark::DoNotOptimize(package.ParseFile("strings/english/bench.str", text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    if (state.range(0) == 5000) {
        state.SetLabel("yardstick=BM_StringFile/500 goal=15");
    }
}

BENCHMARK(BM_ParseTree)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringFile)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
