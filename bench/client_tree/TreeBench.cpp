// Cost of the organisation tree at the size of a large site: 10,000 encoder
// channels on 625 devices of 16 channels, listed in 25 departments. Loading
// the platform's document, writing it back, and the per-request lookups the
// client core makes before opening video (channel record by id, existence,
// device of a channel).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/client/tree/DGroupParser.h"

namespace {

constexpr int kDevices = 625;
constexpr int kChannelsPerDevice = 16;
constexpr int kDepartments = 25;

std::string DeviceId(int d) { return std::to_string(1000000 + d); }
std::string ChannelId(int d, int c) { return DeviceId(d) + "$1$0$" + std::to_string(c); }

std::string MakeDocument() {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Organization>\n<Department coding=\"001\" name=\"root\">\n";
  for (int dep = 0; dep < kDepartments; ++dep) {
    char coding[16];
    snprintf(coding, sizeof coding, "001%03d", dep + 1);
    x += std::string("<Department coding=\"") + coding + "\" name=\"dep\">\n";
    for (int d = dep; d < kDevices; d += kDepartments) {
      x += "<Device id=\"" + DeviceId(d) + "\"/>\n";
      for (int c = 1; c <= kChannelsPerDevice; ++c) x += "<Channel id=\"" + ChannelId(d, c) + "\"/>\n";
    }
    x += "</Department>\n";
  }
  x += "</Department>\n<Devices MaxDevID=\"2000\">\n";
  for (int d = 0; d < kDevices; ++d) {
    x += "<Device id=\"" + DeviceId(d) +
         "\" type=\"65537\" name=\"nvr\" ip=\"10.0.0.1\" port=\"9000\" user=\"u\" password=\"p\" status=\"1\" "
         "rights=\"1111\">\n<UnitNodes type=\"1\" index=\"0\" channelnum=\"16\">\n";
    for (int c = 1; c <= kChannelsPerDevice; ++c)
      x += "<Channel id=\"" + ChannelId(d, c) +
           "\" name=\"camera\" channelType=\"1\" status=\"1\" rights=\"1\" cameraType=\"2\" latitude=\"30.1\" "
           "longitude=\"120.2\"/>\n";
    x += "</UnitNodes>\n</Device>\n";
  }
  x += "</Devices>\n</Organization>\n";
  return x;
}

const std::string& Document() {
  static const std::string doc = MakeDocument();
  return doc;
}

// A parser holding the document, for the benchmarks of lookups and writing.
void LoadDocument(DGP::DGroupParser& p) {
  const std::string& doc = Document();
  p.LoadXml(doc.data(), doc.size(), 0);
}

// Lookups step through the ids by a prime, so that neighbours are not asked
// one after the other.
constexpr size_t kIdStride = 7919;

std::vector<std::string> AllChannelIds() {
  std::vector<std::string> ids;
  for (int d = 0; d < kDevices; ++d)
    for (int c = 1; c <= kChannelsPerDevice; ++c) ids.push_back(ChannelId(d, c));
  return ids;
}

void BM_LoadTree10k(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    DGP::DGroupParser p;
    benchmark::DoNotOptimize(p.LoadXml(doc.data(), doc.size(), 0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.counters["channels"] = kDevices * kChannelsPerDevice;
}
BENCHMARK(BM_LoadTree10k)->Unit(benchmark::kMillisecond);

void BM_MergeSameTree10k(benchmark::State& state) {
  const std::string& doc = Document();
  DGP::DGroupParser p;
  LoadDocument(p);
  for (auto _ : state) benchmark::DoNotOptimize(p.LoadXml(doc.data(), doc.size(), 0));
}
BENCHMARK(BM_MergeSameTree10k)->Unit(benchmark::kMillisecond);

void BM_GetXml10k(benchmark::State& state) {
  DGP::DGroupParser p;
  LoadDocument(p);
  for (auto _ : state) {
    dsl::DStr out;
    p.GetXml(out);
    benchmark::DoNotOptimize(out.Length());
  }
}
BENCHMARK(BM_GetXml10k)->Unit(benchmark::kMillisecond);

void BM_GetChannelInfo10k(benchmark::State& state) {
  DGP::DGroupParser p;
  LoadDocument(p);
  const std::vector<std::string> ids = AllChannelIds();
  size_t i = 0;
  for (auto _ : state) {
    DGP::EncChannelInfo info;
    benchmark::DoNotOptimize(p.GetChannelInfo(ids[i].c_str(), &info));
    i = (i + kIdStride) % ids.size();
  }
}
BENCHMARK(BM_GetChannelInfo10k);

void BM_IsNodeExist10k(benchmark::State& state) {
  DGP::DGroupParser p;
  LoadDocument(p);
  const std::vector<std::string> ids = AllChannelIds();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.IsNodeExist(ids[i].c_str(), false));
    i = (i + kIdStride) % ids.size();
  }
}
BENCHMARK(BM_IsNodeExist10k);

void BM_DepChildIdWalk10k(benchmark::State& state) {
  DGP::DGroupParser p;
  LoadDocument(p);
  for (auto _ : state) {
    // What the client interface does to list one department's channels.
    const int32_t n = p.GetDepChildCount("001001", 2);
    for (int32_t k = 0; k < n; ++k) {
      dsl::DStr id;
      p.GetDepChildId("001001", k, 1, id);
      benchmark::DoNotOptimize(id.Length());
    }
  }
}
BENCHMARK(BM_DepChildIdWalk10k)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
