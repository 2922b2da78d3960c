// The line grammar on every line of a cross-section-like text: trimming and
// line keys (what every reader does per line), and comma fields of points.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "bench/micro/BenchInput.h"
#include "converter/LineGrammar.h"

namespace {

const std::vector<std::string_view>& Lines() {
  static const std::string text = MakeExportText(4 << 20);
  static const std::vector<std::string_view> lines = [] {
    std::vector<std::string_view> result;
    std::string_view rest = text;
    while (!rest.empty()) {
      size_t end = rest.find("\r\n");
      result.push_back(rest.substr(0, end));
      rest.remove_prefix(end + 2);
    }
    return result;
  }();
  return lines;
}

size_t TotalBytes() {
  size_t bytes = 0;
  for (std::string_view line : Lines()) bytes += line.size() + 2;
  return bytes;
}

void BM_TrimBlanks(benchmark::State& state) {
  Lines();  // made before the clock runs
  for (auto _ : state) {
    for (std::string_view line : Lines()) benchmark::DoNotOptimize(TrimBlanks(line).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_TrimBlanks)->Unit(benchmark::kMillisecond);

void BM_ExportLineKey(benchmark::State& state) {
  ExportLine line;
  for (auto _ : state) {
    for (std::string_view text : Lines()) {
      line.Set(text);
      benchmark::DoNotOptimize(line.Key().data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_ExportLineKey)->Unit(benchmark::kMillisecond);

// The block end test of every line, without building the key.
void BM_ExportLineKeyIs(benchmark::State& state) {
  ExportLine line;
  for (auto _ : state) {
    for (std::string_view text : Lines()) {
      line.Set(text);
      benchmark::DoNotOptimize(line.KeyIs("END:"));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_ExportLineKeyIs)->Unit(benchmark::kMillisecond);

// What a block reader does per line: the key, then field name and value of
// key lines.
void BM_ExportLineFields(benchmark::State& state) {
  ExportLine line;
  for (auto _ : state) {
    for (std::string_view text : Lines()) {
      line.Set(text);
      benchmark::DoNotOptimize(line.Key().data());
      if (line.IsKeyLine()) {
        benchmark::DoNotOptimize(line.FieldName().data());
        benchmark::DoNotOptimize(line.FieldValue().data());
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_ExportLineFields)->Unit(benchmark::kMillisecond);

void BM_CommaFieldsSplit(benchmark::State& state) {
  const bool trim = state.range(0) != 0;
  CommaFields fields;
  for (auto _ : state) {
    for (std::string_view line : Lines()) {
      benchmark::DoNotOptimize(fields.Split(TrimBlanks(line), trim).Count());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}
BENCHMARK(BM_CommaFieldsSplit)->Arg(1)->Arg(0)->ArgName("trim")->Unit(benchmark::kMillisecond);

}  // namespace
