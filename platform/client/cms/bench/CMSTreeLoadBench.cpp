// Cost of one organisation and device tree load through the central-management
// client: `GetGroup("001")` from the general facade to its answer, against
// the stand-in server on loopback with 3,000 listed devices (ten device-tree
// batches), packed and plain. The figure holds the module's whole road (CFL
// requests, reassembly, unpacking, tree loading, the follow-up batches) and
// the stand-in's own time to write the documents, which is the same for every
// build of the client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <map>
#include <string>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKGeneral.h"

namespace {

using namespace VPSdk;

constexpr int kDevices = 3000;
constexpr auto kGuard = std::chrono::seconds(30);

// One logged-in entity against its own stand-in.
class TreeRoad {
 public:
  explicit TreeRoad(int compress) : server_({"--devices", std::to_string(kDevices), "--user", "u", "--password", "p"}) {
    if (!server_.started() || entity_.Init() != 0) return;
    entity_.SetTreeCompress(compress);
    general_ = dynamic_cast<VPSDKGeneral*>(entity_.GetInterface(VPSDK_INTERFACE_GENERAL));
    entity_.GetMsgCallbackModule()->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, &TreeRoad::OnCallback, this);
    if (general_ == nullptr) return;
    ready_ = Wait(general_->Login("127.0.0.1", server_.port(), "u", "p", 1)) == 0;
  }
  ~TreeRoad() { entity_.UnInit(); }

  bool ready() const { return ready_; }
  // One whole load; the answer's code (-99 when none came).
  int32_t Load() { return Wait(general_->GetGroup("001", 0, -1)); }
  int32_t Devices() { return ParserOf(entity_.GetMainTree())->GetListedDeviceCount(); }

 private:
  static int32_t OnCallback(int32_t, VPSDKCBMessage* body, void* user) {
    auto* self = static_cast<TreeRoad*>(user);
    // The login is answered as a notice; the tree's notice is not its answer.
    const bool login = body->m_cmd >= VPSDK_CMD_LOGIN && body->m_cmd <= VPSDK_CMD_LOGIN_ENCRYPTED;
    if (!login && body->m_msgKind == VPSDK_MSG_NOTIFY) return 0;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->answers_[body->m_sequence] = body->m_retVal;
    self->cv_.notify_all();
    return 0;
  }

  int32_t Wait(int32_t sequence) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, kGuard, [&] { return answers_.count(sequence) > 0; })) return -99;
    const int32_t code = answers_[sequence];
    answers_.erase(sequence);
    return code;
  }

  // The entity makes its modules when it is constructed: the maker first.
  static bool Registered() {
    RegisterCMSClientModule();
    return true;
  }

  cms_test::CmsStandIn server_;
  bool registered_ = Registered();
  VPSDKEntityImpl entity_;
  VPSDKGeneral* general_ = nullptr;
  bool ready_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<int32_t, int32_t> answers_;
};

void BM_CmsTreeLoad3000(benchmark::State& state) {
  TreeRoad road(static_cast<int>(state.range(0)));
  if (!road.ready()) {
    state.SkipWithError("stand-in or login failed");
    return;
  }
  for (auto _ : state) {
    if (road.Load() != 0) {
      state.SkipWithError("tree load not answered 0");
      return;
    }
  }
  state.counters["devices"] = road.Devices();
}
BENCHMARK(BM_CmsTreeLoad3000)->Arg(0)->Arg(1)->ArgName("packed")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
