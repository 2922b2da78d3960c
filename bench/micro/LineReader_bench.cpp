// LineReader over memory and over a file: the cost of finding line ends,
// checking UTF-8 and refilling the buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/micro/BenchInput.h"
#include "converter/LineReader.h"

namespace {

constexpr size_t kTextBytes = 16 << 20;

const std::string& Text() {
  static const std::string text = MakeExportText(kTextBytes);
  return text;
}

// A temporary copy of Text() on disk, removed at exit.
const std::string& TextFile() {
  static const std::string name = [] {
    std::string path = "/tmp/linereader_bench_XXXXXX";
    int fd = ::mkstemp(path.data());
    const std::string& text = Text();
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("cannot write the benchmark file");
      std::exit(1);
    }
    ::close(fd);
    std::atexit([] { std::remove(TextFile().c_str()); });
    return path;
  }();
  return name;
}

void ReadAll(LineReader& reader, benchmark::State& state) {
  size_t lines = 0;
  while (!reader.AtEnd()) {
    benchmark::DoNotOptimize(reader.ReadLine().data());
    ++lines;
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_LineReaderMemory(benchmark::State& state) {
  const std::string& text = Text();  // made before the clock runs
  for (auto _ : state) {
    auto reader = LineReader::FromMemory(text);
    ReadAll(*reader, state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineReaderMemory)->Unit(benchmark::kMillisecond);

void BM_LineReaderFile(benchmark::State& state) {
  const std::string& name = TextFile();
  for (auto _ : state) {
    auto reader = LineReader::OpenFile(name);
    ReadAll(*reader, state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_LineReaderFile)->Unit(benchmark::kMillisecond);

}  // namespace
