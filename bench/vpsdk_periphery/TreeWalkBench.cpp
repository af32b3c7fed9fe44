// Walking a large organisation tree through the interface: 10,000 encoder
// channels on 625 devices of 16 channels in 25 departments, read the way the
// application builds its device tree view (child counts, children, then each
// device's channels). The figure per channel goes beside the tree's own
// channel lookup by id (bench_client_tree, BM_GetChannelInfo10k). And the
// alarm scheme of a subscription of 1,000 sources, built and written.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace {

// Builds an organisation document in memory, loads it straight into the tree behind a new client
// handle without a login, and times reading it back through the VPSDK_ calls. Those calls fill
// arrays that the caller owns, sized from the same constants as the document, so the two have to
// change together. The alarm benchmark needs only a handle: it refills the handle's subscription
// from a prepared item list in each iteration. Both destroy their handle after the loop.
constexpr int kDevices = 625;
constexpr int kChannelsPerDevice = 16;
constexpr int kDepartments = 25;
constexpr int kChannels = kDevices * kChannelsPerDevice;

std::string DeviceId(int d) { return std::to_string(1000000 + d); }
std::string ChannelId(int d, int c) { return DeviceId(d) + "$1$0$" + std::to_string(c); }

std::string MakeDocument() {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Organization>\n<Department coding=\"001\" name=\"root\">\n";
  for (int dep = 0; dep < kDepartments; ++dep) {
    char coding[16];
    // Each child code is the root's 001 with three digits more: 001001 for the first department,
    // 001025 for the last.
    snprintf(coding, sizeof coding, "001%03d", dep + 1);
    x += std::string("<Department coding=\"") + coding + "\" name=\"dep\">\n";
    // Deals the devices out in steps of 25: department 0 takes 0, 25 and so on up to 600. Every
    // device lands in one department, and each department gets 25.
    for (int d = dep; d < kDevices; d += kDepartments) x += "<Device id=\"" + DeviceId(d) + "\"/>\n";
    x += "</Department>\n";
  }
  x += "</Department>\n<Devices MaxDevID=\"2000\">\n";
  for (int d = 0; d < kDevices; ++d) {
    // The departments hold only ids; the full record stands here under the same id. channelnum is
    // written out as 16 and has to follow kChannelsPerDevice.
    x += "<Device id=\"" + DeviceId(d) +
         "\" type=\"65537\" name=\"nvr\" ip=\"10.0.0.1\" port=\"9000\" status=\"1\" rights=\"1111\">\n"
         "<UnitNodes type=\"1\" index=\"0\" channelnum=\"16\">\n";
    for (int c = 1; c <= kChannelsPerDevice; ++c)
      x += "<Channel id=\"" + ChannelId(d, c) +
           "\" name=\"camera\" channelType=\"1\" status=\"1\" rights=\"1\" cameraType=\"2\" latitude=\"30.1\" "
           "longitude=\"120.2\"/>\n";
    x += "</UnitNodes>\n</Device>\n";
  }
  x += "</Devices>\n</Organization>\n";
  return x;
}

// A handle whose tree holds the document, as after a tree load.
int LoadedHandle() {
  int handle = 0;
  if (VPSDK_Create(kVPSDKClientType, &handle) != VPSDK_RET_SUCCESS) return 0;
  auto client = VPSdk::LookupHandle(handle);
  DGP::DGroupParser* parser = VPSdk::ParserOf(*client->General()->GetGroupParser());
  const std::string doc = MakeDocument();
  if (parser == nullptr || parser->LoadXml(doc.data(), doc.size(), 0) != 0) return 0;
  return handle;
}

void BM_WalkTree10k(benchmark::State& state) {
  const int handle = LoadedHandle();
  if (handle == 0) {
    state.SkipWithError("no tree");
    return;
  }
  std::vector<VPSDKDepInfo> deps(kDepartments);
  std::vector<VPSDKDeviceInfo> devices(kDevices);
  std::vector<VPSDKChannelInfo> channels(kChannelsPerDevice);
  int64_t walked = 0;
  for (auto _ : state) {
    VPSDKDepChildCount root{};
    snprintf(root.coding, sizeof root.coding, "001");
    VPSDK_GetDepChildCount(handle, &root);
    VPSDKDepChildren top{};
    snprintf(top.coding, sizeof top.coding, "001");
    top.depCount = root.depCount;
    top.deps = deps.data();
    VPSDK_GetDepChildren(handle, &top);
    for (int dep = 0; dep < root.depCount; ++dep) {
      VPSDKDepChildCount counts{};
      snprintf(counts.coding, sizeof counts.coding, "%s", deps[static_cast<size_t>(dep)].coding);
      VPSDK_GetDepChildCount(handle, &counts);
      VPSDKDepChildren children{};
      snprintf(children.coding, sizeof children.coding, "%s", counts.coding);
      // Only devices are asked for here, since the departments under the root have none below
      // them.
      children.devCount = counts.devCount;
      children.devices = devices.data();
      VPSDK_GetDepChildren(handle, &children);
      for (int d = 0; d < counts.devCount; ++d) {
        VPSDKDevChannels list{};
        snprintf(list.deviceId, sizeof list.deviceId, "%s", devices[static_cast<size_t>(d)].id);
        list.count = kChannelsPerDevice;
        list.channels = channels.data();
        VPSDK_GetDeviceChannels(handle, &list);
        walked += list.count;
      }
    }
  }
  // A rate, inverted, is seconds per channel: 10,000 channels in 5 ms show as 500 ns.
  state.counters["channels"] = benchmark::Counter(static_cast<double>(walked), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
  // Guards the figure: every iteration has to add 625 * 16 = 10,000 channels, or the run is
  // reported as an error.
  if (walked != static_cast<int64_t>(state.iterations()) * kChannels) state.SkipWithError("walk incomplete");
  VPSDK_Destroy(handle);
}
BENCHMARK(BM_WalkTree10k)->Unit(benchmark::kMillisecond);

// An alarm subscription of 1,000 sources: the scheme built from the items
// and written as its document (what VPSDK_EnableAlarm does before it posts).
void BM_AlarmScheme1000Sources(benchmark::State& state) {
  constexpr int kSources = 1000;
  int handle = 0;
  if (VPSDK_Create(kVPSDKClientType, &handle) != VPSDK_RET_SUCCESS) {
    state.SkipWithError("no client");
    return;
  }
  auto client = VPSdk::LookupHandle(handle);
  std::vector<tagAlarmSingleEnableInfo> items(kSources);
  for (int i = 0; i < kSources; ++i) {
    // Item 9, for example, is source 1000009 on channel 9 with alarm type 2; channels run from 0
    // to 15 and types from 1 to 8.
    snprintf(items[static_cast<size_t>(i)].szSourceId, sizeof items[0].szSourceId, "%d", 1000000 + i);
    items[static_cast<size_t>(i)].nChannel = i % 16;
    items[static_cast<size_t>(i)].nInput = -1;
    items[static_cast<size_t>(i)].nAlarmType = 1 + i % 8;
  }
  // info only points at the items, so the vector must not be resized while it is in use.
  const tagAlarmEnableInfo info{kSources, items.data()};
  size_t bytes = 0;
  for (auto _ : state) {
    // Empties the subscription first, so that an iteration does not build on the items the one
    // before it added.
    client->AlarmSubscription().Reset();
    std::string document;
    client->AddAlarmItems(info, &document);
    bytes = document.size();
  }
  state.counters["document_bytes"] = static_cast<double>(bytes);
  // Gives up this function's own reference before the handle is destroyed.
  client.reset();
  VPSDK_Destroy(handle);
}
BENCHMARK(BM_AlarmScheme1000Sources)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
