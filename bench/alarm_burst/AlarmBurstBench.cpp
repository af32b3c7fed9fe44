// A burst of 10,000 alarm reports ("ReportAlarm") arriving on an alarm
// server's connection, through the alarm module (reassembly, decoding, the
// camera look-up in the device tree, the two notices of each report) to the
// application's callback: reports per second, and the latency from the
// bytes' hand-over to the module to the camera notice at the callback
// (median and 99th percentile). The received bytes are posted to the module
// as the socket engine posts them, one report per read; the server itself
// is not in the measurement (its address does not answer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/client/tree/DGroupParser.h"

using namespace VPSdk;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBurst = 10000;
constexpr const char* kServerId = "ads1";

// The callback's side: the arrival time of each report's camera notice.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Clock::time_point> at = std::vector<Clock::time_point>(kBurst);
  int received = 0;
};

int32_t OnCallback(int32_t, VPSDKCBMessage* body, void* user) {
  auto* report = dynamic_cast<ADSReportAlarmMsg*>(body);
  if (report == nullptr || body->m_cmd != VPSDK_CMD_ADS_REPORT_ALARM) return 0;
  const Clock::time_point now = Clock::now();
  auto* arrivals = static_cast<Arrivals*>(user);
  const int index = std::atoi(report->m_alarmId + 1);  // "A<index>"
  std::lock_guard<std::mutex> lock(arrivals->mutex);
  if (index >= 0 && index < kBurst) arrivals->at[static_cast<size_t>(index)] = now;
  ++arrivals->received;
  arrivals->cv.notify_all();
  return 0;
}

// A report as the alarm server pushes it.
std::string ReportPdu(int index) {
  const std::string form = "AlarmID=A" + std::to_string(index) +
                           "&DeviceID=dev1&Channel=1&Type=5&Status=1&Time=1700000000&Message=burst";
  char head[256];
  std::snprintf(head, sizeof head,
                "POST http://127.0.0.1:0/ReportAlarm HTTP/1.1\r\nContent-Length: %zu\r\n"
                "CFL_Asynch:operation=ReportAlarm&session=0&sequence=%d&unit=ADS&id=0\r\n\r\n",
                form.size(), index + 1);
  return head + form;
}

void BM_ReportAlarmBurst(benchmark::State& state) {
  RegisterADSClientModule();
  PlatformConfig config;
  VPSDKEntityImpl entity(config);
  if (entity.Init() != 0) return state.SkipWithError("entity");
  DGP::DGroupParser* tree = ParserOf(entity.GetMainTree());
  const std::vector<server_test::TreeDevice> devices = {{"dev1", 1, 1, 2, 2}};
  const std::string org = server_test::OrgTreeXml(devices);
  const std::string devs = server_test::DeviceTreeXml(devices);
  tree->LoadXml(org.data(), org.size(), 0);
  tree->LoadXml(devs.data(), devs.size(), 0);
  Arrivals arrivals;
  for (int32_t number = VPSDK_INTERFACE_GENERAL; number <= VPSDK_INTERFACE_IVSPC_STAT; ++number) {
    entity.GetMsgCallbackModule()->AddCallbackInfo(number, &OnCallback, &arrivals);
  }
  VPSDKModulePtr module = MakeModule(VPSDK_MODULE_KIND_ADS, &entity, entity.GetNetEngine(), 7);
  module->SetServerId("alice");
  module->Start();
  // The server: an address that does not answer, so the session exists and
  // takes the bytes, and nothing else arrives.
  VPSDKMessagePtr change = NewMessage(VPSDK_CMD_SEVER_CHANGE_NOTIFY);
  auto* body = change->Body<SeverChangeNotifyMsg>();
  body->m_changeType = 1;
  ServerAddress address;
  BoundedCopy(address.addr, "127.0.0.1");
  address.port = server_test::ClosedLoopbackPort();
  body->m_addresses.push_back(address);
  BoundedCopy(body->m_serverId, kServerId);
  change->Post(module.get(), nullptr, 0);

  // One report first: the session's connection attempt and the first
  // decoding are behind it before the clock runs.
  {
    const std::string first = ReportPdu(0);
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
    msg->Body<NetPduMsg>()->SetData(first.data(), static_cast<int32_t>(first.size()));
    BoundedCopy(msg->Body<NetPduMsg>()->m_serverId, kServerId);
    msg->Post(module.get(), nullptr, 0);
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    if (!arrivals.cv.wait_for(lock, std::chrono::seconds(30), [&] { return arrivals.at[0] != Clock::time_point(); })) {
      return state.SkipWithError("the first report did not arrive");
    }
  }
  std::vector<std::string> pdus;
  for (int i = 0; i < kBurst; ++i) pdus.push_back(ReportPdu(i));
  std::vector<Clock::time_point> sent(kBurst);
  std::vector<double> latencies;
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> lock(arrivals.mutex);
      arrivals.received = 0;
    }
    for (int i = 0; i < kBurst; ++i) {
      VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
      auto* pdu = msg->Body<NetPduMsg>();
      pdu->SetData(pdus[static_cast<size_t>(i)].data(), static_cast<int32_t>(pdus[static_cast<size_t>(i)].size()));
      BoundedCopy(pdu->m_serverId, kServerId);
      sent[static_cast<size_t>(i)] = Clock::now();
      msg->Post(module.get(), nullptr, 0);
    }
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    if (!arrivals.cv.wait_for(lock, std::chrono::seconds(60), [&] { return arrivals.received >= kBurst; })) {
      state.SkipWithError("reports missing at the callback");
      break;
    }
    for (int i = 0; i < kBurst; ++i) {
      latencies.push_back(std::chrono::duration<double, std::micro>(arrivals.at[static_cast<size_t>(i)] -
                                                                    sent[static_cast<size_t>(i)]).count());
    }
  }
  module->StopMdl();
  entity.UnInit();
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.SetItemsProcessed(state.iterations() * kBurst);
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(BM_ReportAlarmBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
