// Decode costs of the bodies read by hand, each beside the plainest work on
// the same bytes (a copy, or a copy and a Base64 decode), and of the new body
// kinds beside the live road's form decode of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/devices/DevicesMessages.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace {

constexpr size_t kRecordsPerReply = 1000;
constexpr size_t kTransferBytes = 1 << 20;

std::string recordsA() {
  cfl::InformationRecords records;
  records.layout = cfl::InformationLayout::A;
  cfl::InformationRecordA r;
  std::strcpy(r.text1, "A123");
  std::memset(r.text8, 't', sizeof r.text8 - 1);
  records.a.assign(kRecordsPerReply, r);
  return cfl::writeInformationRecords(records);
}

void BM_InformationRecordsRead(benchmark::State& state) {
  const std::string bytes = recordsA();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cfl::CFLCUQueryInformationResponse::records(2, bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_InformationRecordsRead);

void BM_InformationRecordsCopyBaseline(benchmark::State& state) {
  const std::string bytes = recordsA();
  std::vector<char> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_InformationRecordsCopyBaseline);

void BM_NoticeParseAndRead(benchmark::State& state) {
  const std::string body = cfl::CFLCUNotifyInformationRequest::bodyText(156, kRecordsPerReply, recordsA());
  for (auto _ : state) {
    cfl::CFLCUNotifyInformationRequest notice;
    notice.parseBody(body.c_str(), static_cast<int32_t>(body.size()));
    benchmark::DoNotOptimize(notice.records());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_NoticeParseAndRead);

// A copy and a Base64 decode of the same text: the least a reader must do.
void copyAndDecode(benchmark::State& state, const std::string& text) {
  std::vector<char> copy(text.size() + 1);
  std::vector<char> out(cfl::base64DecodedCapacity(text.size()));
  for (auto _ : state) {
    std::memcpy(copy.data(), text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(cfl::base64Decode(copy.data(), out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NoticeCopyAndBase64Baseline(benchmark::State& state) {
  const std::string records = recordsA();
  copyAndDecode(state, cfl::base64Encode(records.data(), records.size()));
}
BENCHMARK(BM_NoticeCopyAndBase64Baseline);

std::string transferBody() {
  cfl::CFLTransferAlarmRequest sent;
  const std::string payload(kTransferBytes, '\x5a');
  sent.setData(payload.data(), static_cast<uint32_t>(payload.size()));
  sent.AlarmID = "alarm-1";
  sent.Message = "door open";
  sent.buildBody();
  return std::string(sent.getBody(), sent.getBodyLength());
}

void BM_TransferAlarmParse1MB(benchmark::State& state) {
  const std::string body = transferBody();
  for (auto _ : state) {
    cfl::CFLTransferAlarmRequest read;
    benchmark::DoNotOptimize(read.parseBody(body.c_str(), static_cast<int32_t>(body.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_TransferAlarmParse1MB);

void BM_TransferAlarmCopyAndBase64Baseline(benchmark::State& state) {
  const std::string payload(kTransferBytes, '\x5a');
  copyAndDecode(state, cfl::base64Encode(payload.data(), payload.size()));
}
BENCHMARK(BM_TransferAlarmCopyAndBase64Baseline);

// -- New body kinds beside the live form -------------------------------------------

std::string wireOf(cfl::CFLMessage& m) {
  m.encode();
  return std::string(m.pdu().getStream(), static_cast<size_t>(m.pdu().getStreamLength()));
}

template <class T>
void roundTripLoop(benchmark::State& state, T& sent) {
  for (auto _ : state) {
    const std::string wire = wireOf(sent);
    T read;
    benchmark::DoNotOptimize(read.decode(wire.c_str(), static_cast<int32_t>(wire.size())));
  }
}

// A live form request of about 560 body bytes: the reference of the new kinds.
void BM_LiveFormRoundTrip(benchmark::State& state) {
  cfl::CFLCUSnapRequest snap;
  std::memset(snap.id, 'i', sizeof snap.id - 1);
  std::memset(snap.fileName, 'f', 480);
  roundTripLoop(state, snap);
}
BENCHMARK(BM_LiveFormRoundTrip);

// The organisation form at its worst case: about 560 body bytes as well.
void BM_OrgFormRoundTrip(benchmark::State& state) {
  cfl::CFLCUOrgMessageRequest org;
  std::memset(org.mem, 'm', sizeof org.mem - 1);
  std::memset(org.name, 'n', sizeof org.name - 1);
  roundTripLoop(state, org);
}
BENCHMARK(BM_OrgFormRoundTrip);

void BM_MatrixControlBuildAndParse(benchmark::State& state) {
  cfl::CFLCUMatrixControlRequest control;
  std::strcpy(control.matrixId, "matrix-1");
  const std::string task(700, 't');
  control.setData(task.data(), static_cast<int32_t>(task.size()));
  for (auto _ : state) {
    control.buildBody();
    cfl::CFLMatrixControlRequest read;
    benchmark::DoNotOptimize(read.parseBody(control.getBody(), static_cast<uint32_t>(control.getBodyLength())));
  }
}
BENCHMARK(BM_MatrixControlBuildAndParse);

void BM_TvWallListParse(benchmark::State& state) {
  std::vector<cfl::CFLTVWallInfo> walls(60);
  for (auto& w : walls) std::strcpy(w.name, "east wall");
  const std::string doc = cfl::CFLCuGetTVWallListResponse::listDocument(walls);
  for (auto _ : state) {
    cfl::CFLCuGetTVWallListResponse read;
    benchmark::DoNotOptimize(read.parseBody(doc.c_str(), static_cast<int32_t>(doc.size())));
  }
}
BENCHMARK(BM_TvWallListParse);

void BM_RunningRecordsRoundTrip(benchmark::State& state) {
  cfl::CFLQueryIscsiRunningRecordResponse sent;
  sent.ISCSIList.resize(20);
  for (auto& r : sent.ISCSIList) std::strcpy(r.filename, "/record/0001.mp4");
  roundTripLoop(state, sent);
}
BENCHMARK(BM_RunningRecordsRoundTrip);

// The registry's part of a received PDU: the row lookup by name and the
// factory, on a body-less PDU so the decode adds next to nothing.
void BM_RegistryNameLookup(benchmark::State& state) {
  cfl::registerRecordingOperations();
  cfl::CFLCUUploadMonitorRequest empty;
  const std::string wire = wireOf(empty);
  for (auto _ : state) {
    int32_t used = 0;
    benchmark::DoNotOptimize(cfl::createMessageFromPacket(wire.c_str(), static_cast<int32_t>(wire.size()), &used));
  }
}
BENCHMARK(BM_RegistryNameLookup);

// The name lookup alone, over every operation's name in turn, beside the
// decode alone of a 1 KB live form: the lookup is the registry's part of
// every received PDU.
void BM_OperationNameLookup(benchmark::State& state) {
  size_t row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cfl::findOperationRowByName(cfl::CFLOperationTable[row].name));
    row = row + 1 == cfl::kOperationCount ? 0 : row + 1;
  }
}
BENCHMARK(BM_OperationNameLookup);

void BM_LiveForm1KBDecode(benchmark::State& state) {
  cfl::CFLCUSnapRequest snap;
  std::memset(snap.id, 'i', sizeof snap.id - 1);
  std::memset(snap.fileName, 'f', 900);
  const std::string wire = wireOf(snap);
  for (auto _ : state) {
    cfl::CFLCUSnapRequest read;
    benchmark::DoNotOptimize(read.decode(wire.c_str(), static_cast<int32_t>(wire.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_LiveForm1KBDecode);

}  // namespace

BENCHMARK_MAIN();
