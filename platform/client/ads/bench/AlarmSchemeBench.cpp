// The alarm-scheme writer for a scheme of 1,000 sources (one rule and one
// all-day period each, as the enable-alarm call builds it) beside pugixml
// saving the same document it already holds: the writer's cost over the
// library's own serialisation is building the document from the model.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/client/ads/XMLAlarmParser.h"

namespace {

constexpr int kSources = 1000;

VPSdk::AlarmScheme MakeScheme() {
  VPSdk::AlarmScheme scheme;
  for (int i = 0; i < kSources; ++i) {
    dsl::DRef<VPSdk::AlarmEnable> rule = scheme.AddAlarmEnable(1);
    VPSdk::AlarmDevice* d = rule->AddDevice("dev" + std::to_string(i));
    d->AddChannel(1);
    d->AddInput(1);
    rule->SetAlarmType(5, "");
    VPSdk::AlarmTimeRecord& t = scheme.AddAlarmPeriod(1)->AddTime();
    t.endHour = 23;
    t.endMinute = 59;
    t.endSecond = 59;
  }
  return scheme;
}

struct NullWriter : pugi::xml_writer {
  size_t bytes = 0;
  void write(const void*, size_t size) override { bytes += size; }
};

void BM_SchemeWriter(benchmark::State& state) {
  VPSdk::AlarmScheme scheme = MakeScheme();
  VPSdk::XMLAlarmParser parser(&scheme);
  std::vector<char> buffer(0x200000);
  size_t length = 0;
  for (auto _ : state) {
    parser.SaveToBuffer(buffer.data(), buffer.size(), &length, VPSdk::kAlarmSectionAll);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_SchemeWriter);

void BM_PugixmlSaveSameDocument(benchmark::State& state) {
  VPSdk::AlarmScheme scheme = MakeScheme();
  VPSdk::XMLAlarmParser parser(&scheme);
  std::vector<char> buffer(0x200000);
  size_t length = 0;
  parser.SaveToBuffer(buffer.data(), buffer.size(), &length, VPSdk::kAlarmSectionAll);
  pugi::xml_document doc;
  doc.load_buffer(buffer.data(), length);
  for (auto _ : state) {
    NullWriter writer;
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * length));
}
BENCHMARK(BM_PugixmlSaveSameDocument);

}  // namespace

BENCHMARK_MAIN();
