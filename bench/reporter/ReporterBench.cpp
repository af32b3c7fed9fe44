// Recording an event (goal: under 5 us), and recording 10,000 events and
// uploading them as one batch to the analytics stand-in on loopback.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/foundation/Keychain.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/tests/ServerProcess.h"
#include "reporter/TRReporter.h"

namespace {

using reporter::TRReporter;

constexpr int kBatch = 10'000;
constexpr auto kReplyLimit = std::chrono::seconds(60);

// A temporary data root for the whole run.
struct Environment {
  Environment() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-reporter-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) root = tmpl;
    kit::Paths::setDataRoot(root);
    kit::Keychain::resetShared();
    kit::RunLoop::main().bindToCurrentThread();
  }
  ~Environment() {
    TRReporter::purgeSharedInstance();
    kit::Paths::setDataRoot({});
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};

Environment& environment() {
  static Environment env;
  return env;
}

void freshReporter() {
  TRReporter::purgeSharedInstance();
  kit::RunLoop::main().discardPending();
  TRReporter::sharedInstance();
}

// The identity fields are set without the configuration request.
void startWithoutHost() {
  kit::Settings::shared().loadText(R"({"reporter": {"host": "http://127.0.0.1:9"}})");
  freshReporter();
}

void BM_RecordPageView(benchmark::State& state) {
  environment();
  startWithoutHost();
  TRReporter::recordPagepathWithuid("1234567", "首页");
  int64_t n = 0;
  for (auto _ : state) {
    TRReporter::recordPagepathWithuid("1234567", (n & 1) ? "课程" : "首页");
    // The log notifications wait on the main queue; delivering them is part
    // of the cost of recording.
    if (++n % 1000 == 0) kit::RunLoop::main().runOnce();
    if (n % kBatch == 0) {
      state.PauseTiming();
      freshReporter();
      TRReporter::recordPagepathWithuid("1234567", "首页");
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordPageView);

void BM_RecordLogin(benchmark::State& state) {
  environment();
  startWithoutHost();
  int64_t n = 0;
  for (auto _ : state) {
    TRReporter::recordLoginWithuid("1234567");
    if (++n % 1000 == 0) kit::RunLoop::main().runOnce();
    if (n % kBatch == 0) {
      state.PauseTiming();
      freshReporter();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordLogin);

// Records a batch of kBatch events in a fresh reporter, then (timed or not)
// uploads it and waits for the stand-in's acceptance.
void recordAndUpload(benchmark::State& state, bool timeRecording) {
  environment();
  kit::net::testing::ServerProcess server(
      {"python3", std::string(VT_SOURCE_DIR) + "/tools/analytics_server/analytics_server.py"});
  const int port = server.readPort();
  if (port == 0) {
    state.SkipWithError("the analytics stand-in did not start");
    return;
  }
  kit::Settings::shared().loadText(R"({"reporter": {"host": "http://127.0.0.1:)" + std::to_string(port) + R"("}})");
  for (auto _ : state) {
    if (!timeRecording) state.PauseTiming();
    freshReporter();
    TRReporter::recordLoginWithuid("1234567");
    for (int i = 0; i < kBatch - 1; ++i) TRReporter::recordPagepathWithuid("1234567", (i & 1) ? "课程" : "首页");
    kit::RunLoop::main().runOnce();
    if (!timeRecording) state.ResumeTiming();
    auto reporter = TRReporter::sharedInstance();
    TRReporter::report();
    const bool done = kit::RunLoop::main().runUntil([&] { return !reporter->isUploading(); }, kReplyLimit);
    if (!done || !reporter->pendingEvents().empty()) {
      state.SkipWithError("the batch was not accepted");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Record10000AndUploadOneBatch(benchmark::State& state) { recordAndUpload(state, true); }
BENCHMARK(BM_Record10000AndUploadOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// The upload alone: the body built from 10,000 records, sent, accepted.
void BM_UploadOneBatchOf10000(benchmark::State& state) { recordAndUpload(state, false); }
BENCHMARK(BM_UploadOneBatchOf10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
