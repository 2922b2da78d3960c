// LineWriter::Line with the parts the readers write: fixed texts with XmlAttr{}
// values (points) and XmlText{} values (elements), into memory and to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "converter/LineWriter.h"

namespace {

// Lines written per iteration; also the item count behind each benchmark's items per second.
constexpr int kLines = 200000;

void WritePoints(LineWriter& writer) {
  for (int i = 0; i < kLines; ++i) {
    writer.Line("<Point X=\"", XmlAttr{"2040125.75"}, "\" Y=\"", XmlAttr{"13460098.40"}, "\" Z=\"",
                XmlAttr{"5121.35"}, "\"/>");
  }
}

// The ampersand cannot stand raw in XML text, so these values need escaping, unlike the plain
// digits that WritePoints passes.
void WriteElements(LineWriter& writer) {
  for (int i = 0; i < kLines; ++i) {
    writer.Line("<StreamID>", XmlText{"Salt Creek & North Fork"}, "</StreamID>");
  }
}

void BM_LineWriterAttr(benchmark::State& state) {
  // Declared outside the loop so that its size is still known after the last iteration.
  std::string memory;
  for (auto _ : state) {
    // Each iteration starts from an empty text; otherwise the size used below would add up over
    // iterations.
    memory.clear();
    auto writer = LineWriter::ToMemory(&memory);
    WritePoints(*writer);
    writer->Close();
  }
  // The size of the last iteration stands for each one, since WritePoints writes the same lines
  // every time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * memory.size()));
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineWriterAttr)->Unit(benchmark::kMillisecond);

void BM_LineWriterText(benchmark::State& state) {
  std::string memory;
  for (auto _ : state) {
    memory.clear();
    auto writer = LineWriter::ToMemory(&memory);
    WriteElements(*writer);
    writer->Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * memory.size()));
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineWriterText)->Unit(benchmark::kMillisecond);

// Reports items only, as no string in memory gives the byte count here.
void BM_LineWriterFile(benchmark::State& state) {
  const std::string name = "/tmp/linewriter_bench.xml";
  for (auto _ : state) {
    auto writer = LineWriter::CreateFile(name);
    WritePoints(*writer);
    writer->Close();
  }
  // Removed once after the loop, because the iterations all write to the same name.
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineWriterFile)->Unit(benchmark::kMillisecond);

}  // namespace
