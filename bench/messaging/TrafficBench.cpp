// Counting traffic per socket chunk with a write per count (open "traffic.db",
// make sure today's rows exist, update one counter, close), then as the
// client does it (counts batched for up to a second), next to a bare SQLite
// insert loop inside one transaction on one open connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "messaging/analytics/AnalysisManager.h"
#include "messaging/transport/KWCoreManager.h"

namespace {

using namespace messaging;

std::filesystem::path scratch(const char* name) {
  const auto dir = std::filesystem::temp_directory_path() / "vt-traffic-bench";
  std::filesystem::create_directories(dir);
  const auto file = dir / name;
  std::filesystem::remove(file);
  return file;
}

void TrafficCountPerChunk(benchmark::State& state) {
  transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.netState = "WiFi"; });
  analytics::TrafficStatistics traffic(scratch("traffic.db"), std::make_shared<analytics::EventRecorder>());
  // Each count is waited for: the queue would otherwise only defer the work.
  for (auto _ : state) {
    traffic.recordChatResponseBytes(1'460);
    traffic.flush();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrafficCountPerChunk)->UseRealTime();

// The client as it runs: counts gather for up to a second and go in one
// transaction; the final write is inside the measured time.
void TrafficCountBatched(benchmark::State& state) {
  transport::KWCoreManager::sharedInstance()->update([](transport::KWCoreFields& f) { f.netState = "WiFi"; });
  analytics::TrafficStatistics traffic(scratch("traffic-batched.db"), std::make_shared<analytics::EventRecorder>());
  for (auto _ : state) {
    traffic.recordChatResponseBytes(1'460);
  }
  traffic.flush();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TrafficCountBatched)->UseRealTime();

void BareInsertsInOneTransaction(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(scratch("bare.db").c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t (ID INTEGER PRIMARY KEY, bytes integer)", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (bytes) VALUES (?)", -1, &insert, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int64(insert, 1, 1'460);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareInsertsInOneTransaction)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
