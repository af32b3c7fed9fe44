// A 10 MB file sent and fetched through the facade in 51,200-byte slices on
// loopback against the gateway stand-in, beside a 51,200-byte message and its
// acknowledgement on the same gateway connection (measured first). The goal:
// a slice takes at most 1 / 0.8 of that round trip ("slices/round trip" >= 0.8).
// Downloads ask in batches (the configured piece size, from slice 1).
//
// One signed-in client for the whole program; the stand-in runs on Debian's
// python3 with a key pair made by openssl at start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/api/KChatSDK.h"
#include "messaging/api/KWAnalytics.h"
#include "messaging/session/KWSessionManager.h"
#include "messaging/session/tests/RecordingDelegate.h"
#include "messaging/transport/Credentials.h"

namespace {

using namespace messaging;
using namespace std::chrono_literals;

constexpr size_t kFileBytes = 10 * 1024 * 1024;
// The file is 10,485,760 bytes, so in slices of this size it makes 204 full ones and a last one of
// 40,960 bytes.
constexpr size_t kSliceBytes = 51'200;
constexpr auto kTransferLimit = std::chrono::seconds(120);
constexpr auto kRoundTripLimit = std::chrono::seconds(30);
// Handed to the SDK with each request. It is larger than both limits above, so a stalled transfer
// or message ends at this program's own wait first.
constexpr double kTimeoutSeconds = 600;
constexpr const char* kPeer = "bob";

// The gateway stand-in and one client signed in to it.
class Client {
 public:
  // Built on the first call and kept until the program exits. A failed start does not throw: it
  // leaves ready_ false and the reason in error_, so callers check ready() before they use sdk().
  static Client& shared() {
    static Client client;
    return client;
  }
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  api::KChatSDK& sdk() { return *sdk_; }
  session::testing::RecordingDelegate& delegate() { return *delegate_; }
  const std::filesystem::path& dir() const { return dir_; }
  // Where a download is expected to land: named by its file id in the documents directory, which
  // lies under the data root the constructor sets.
  std::filesystem::path cacheFile(const std::string& fid) const { return kit::Paths::documents() / fid; }
  // Messages, uploads and downloads draw on one counter that starts at 1, so no two requests share
  // a tag and a wait cannot be met by an earlier request's callback.
  int64_t nextTag() { return ++tag_; }

  // The file every transfer sends; the id it has on the gateway once sent.
  std::string upload;
  // Empty until a send has succeeded; the download run uses that to decide whether it must send
  // the file itself.
  std::string uploadedId;
  // The mean of the 51,200-byte round trips, once measured.
  double roundTripMs = 0;

 private:
  // The process id in the directory name keeps two runs at the same time apart. Each early return
  // below leaves ready_ false with error_ set.
  Client() : dir_(std::filesystem::temp_directory_path() / ("kw-file-bench-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    const std::string d = dir_.string();
    const std::string keys = "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                             "-days 2 -subj /CN=gw 2>/dev/null && openssl x509 -in c.pem -outform DER -out c.der";
    // The commands are chained with &&, so a failure of either openssl step gives a non-zero
    // status. The gateway takes the PEM key, the client the DER certificate.
    if (std::system(keys.c_str()) != 0) {
      error_ = "openssl failed";
      return;
    }
    gateway_ = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(VT_SOURCE_DIR) + "/tools/messaging_gateway/messaging_gateway.py", "--key",
        d + "/k.pem", "--user", "alice:pa55", "--uid", "10086", "--lifetime", "1200", "--journal", d + "/journal.jsonl"});
    int primary = 0, wifi = 0, fallback = 0, http = 0;
    if (auto line = gateway_->readLine(false, 30s)) std::istringstream(*line) >> primary >> wifi >> fallback >> http;
    // http is read last and starts at 0, so a missing line or one with fewer than four numbers
    // leaves it 0. This one test therefore covers all four ports.
    if (http == 0) {
      error_ = "the gateway stand-in did not start";
      return;
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(http);
    kit::Settings::shared().loadText(
        R"({"messaging": {"unread_base": ")" + base + R"(", "push_base": ")" + base +
        R"(", "production": {"host": "127.0.0.1", "api_url": ")" + base + R"(", "login_url": ")" + base +
        R"(", "rvbox_api_url": ")" + base + R"(", "logvex_url": ")" + base + R"(/report", "socket_hosts_url": ")" +
        base + R"(/gwIpList"}, "ports": {"primary": )" + std::to_string(primary) + ", \"wifi\": " +
        std::to_string(wifi) + ", \"fallback\": " + std::to_string(fallback) + "}}}");
    transport::Security::sharedSecurity().setCertificatePath(d + "/c.der");
    kit::Paths::setDataRoot(dir_ / "data");
    std::filesystem::create_directories(kit::Paths::documents());
    // Binds the main run loop to whichever thread first calls shared(), here the one running the
    // benchmarks.
    kit::RunLoop::main().bindToCurrentThread();

    upload = (dir_ / "up.bin").string();
    // The fixed seed gives the same bytes on each run, so results compare like with like.
    std::mt19937 random(7);
    std::string bytes(kFileBytes, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before any transfer opens it.
    std::ofstream(upload, std::ios::binary) << bytes;

    sdk_ = api::KChatSDK::sharedInstance();
    analytics_ = std::make_shared<api::RecordingAnalytics>();
    sdk_->setAnalytics(analytics_, analytics_);
    sdk_->registerApp("udid-1", "client-1", "secret", delegate_);
    ready_ = delegate_->waitFor("auth:ok", 1, 60s);
    if (!ready_) error_ = "no sign-in: " + delegate_->dump();
  }
  // The client goes before the gateway it talks to, and the directory last, since the keys, the
  // journal and the client's data all lie in it. After a failed start the pointers may be null,
  // and resetting them does nothing.
  ~Client() {
    sdk_.reset();
    api::KChatSDK::purgeSharedInstance();
    gateway_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::unique_ptr<kit::net::testing::ServerProcess> gateway_;
  std::shared_ptr<session::testing::RecordingDelegate> delegate_ =
      std::make_shared<session::testing::RecordingDelegate>();
  std::shared_ptr<api::RecordingAnalytics> analytics_;
  std::shared_ptr<api::KChatSDK> sdk_;
  bool ready_ = false;
  std::string error_;
  int64_t tag_ = 0;
};

// The delegate's lines other than progress, for an error report.
std::string callbacks(Client& c) {
  std::string out;
  for (const auto& line : c.delegate().lines())
    if (line.rfind("progress:", 0) != 0) out += line + " ";
  return out.substr(0, 2000);
}

// Called ahead of the timed loops, so the key making, gateway start and sign-in that the first
// call sets off are not in any figure.
Client* readyClient(benchmark::State& state) {
  Client& c = Client::shared();
  if (!c.ready()) {
    state.SkipWithError(c.error().c_str());
    return nullptr;
  }
  return &c;
}

// Sends the file once; answers whether it arrived.
bool sendOnce(Client& c) {
  const int64_t tag = c.nextTag();
  api::Error error;
  const auto fid = c.sdk().kchatSendFile(kPeer, std::nullopt, c.upload, "", 1, tag, 1, 1, kTimeoutSeconds, &error);
  if (!fid) return false;
  // The colon after the tag keeps tag 1 from matching a line for tag 10. The id is stored only
  // after this callback, so a failed send leaves the previous one in place.
  if (!c.delegate().waitForPrefix("sendFile:" + std::to_string(tag) + ":ok", 1, kTransferLimit)) return false;
  c.uploadedId = *fid;
  return true;
}

// A message of one slice's size and the gateway's acknowledgement, one at a time.
void BM_SlicePingPong(benchmark::State& state) {
  Client* c = readyClient(state);
  if (!c) return;
  const std::string body(kSliceBytes, 'p');
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int64_t tag = c->nextTag();
    api::Error error;
    if (!c->sdk().kchatSendMsg(kPeer, body, "", tag, 1, 1, kTimeoutSeconds, &error) ||
        !c->delegate().waitForPrefix("sendMsg:" + std::to_string(tag) + ":ok", 1, kRoundTripLimit)) {
      state.SkipWithError(("no acknowledgement: " + callbacks(*c)).c_str());
      return;
    }
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  // The library may run this function several times with growing counts; each run overwrites the
  // mean, and the last one stays for the transfer runs.
  c->roundTripMs = took.count() / static_cast<double>(state.iterations());
  state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
// Registered first because benchmarks run in order of registration and the transfers need
// roundTripMs. If a filter leaves this one out, it stays 0 and the ratio is not reported.
BENCHMARK(BM_SlicePingPong)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

// Takes the summed time of all iterations and sets it against the slices of all iterations. With a
// round trip of 2 ms and 2.5 ms per slice the ratio is 2 / 2.5 = 0.8, just at the goal.
void setSliceCounters(benchmark::State& state, double seconds) {
  const double slices = static_cast<double>(session::KWSessionManager::getLimitByFileLength(kFileBytes)) *
                        static_cast<double>(state.iterations());
  state.counters["slices/s"] = slices / seconds;
  state.counters["ms/slice"] = seconds * 1000 / slices;
  // The goal: at least 0.8.
  if (Client::shared().roundTripMs > 0) state.counters["slices/round trip"] = Client::shared().roundTripMs / (seconds * 1000 / slices);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

void BM_UploadTenMegabytes(benchmark::State& state) {
  Client* c = readyClient(state);
  if (!c) return;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!sendOnce(*c)) {
      state.SkipWithError(("upload failed: " + callbacks(*c)).c_str());
      return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  setSliceCounters(state, seconds);
}
BENCHMARK(BM_UploadTenMegabytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DownloadTenMegabytes(benchmark::State& state) {
  Client* c = readyClient(state);
  if (!c) return;
  // When the upload run was filtered out, the file is sent here, before the loop and outside the
  // timing.
  if (c->uploadedId.empty() && !sendOnce(*c)) {
    state.SkipWithError("no file on the gateway");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    // Done before the clock starts, so the file found afterwards was written by this pass and not
    // left by an earlier one. Removing a file that is not there is no error.
    std::filesystem::remove(c->cacheFile(c->uploadedId));
    const int64_t tag = c->nextTag();
    const auto start = std::chrono::steady_clock::now();
    api::Error error;
    if (!c->sdk().kchatGetFile(c->uploadedId, kFileBytes, 0, tag, 1, kTimeoutSeconds, &error)) {
      state.SkipWithError(("download refused: " + std::to_string(error ? error->code : 0)).c_str());
      return;
    }
    if (!c->delegate().waitForPrefix("getFile:" + std::to_string(tag) + ":ok", 1, kTransferLimit)) {
      state.SkipWithError(("download failed: " + callbacks(*c)).c_str());
      return;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds += took.count();
    state.SetIterationTime(took.count());
  }
  // Looks at the last pass's file, the earlier ones having been removed, and stays outside the
  // measured time.
  if (std::filesystem::file_size(c->cacheFile(c->uploadedId)) != kFileBytes) state.SkipWithError("short download");
  setSliceCounters(state, seconds);
}
BENCHMARK(BM_DownloadTenMegabytes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
