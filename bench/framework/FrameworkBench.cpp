// Throughput of the message framework: PDUs through the reassembler and the
// decoders on random splits, per body family, and encodes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"

using namespace cfl;

namespace {

// One class per family, about 1 KB of body each.
class FormMessage : public CFLFamilyRequest {
 public:
  // The constructor number must match a row in registerBenchClasses that names this class, here 44
  // in the request column. The reassembler builds its message from those rows, so a mismatch would
  // have BM_Reassemble decode the bytes as another class than the one wireOf encoded.
  FormMessage() : CFLFamilyRequest(44) {}
  const CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 7;
  int32_t type = -3;
  uint64_t stamp = 1700000000000ull;
  char name[64] = "camera-0001";
  // The long string brings the body to its size; the other fields add only a few dozen bytes.
  // Changing it shifts the byte rates and the pdu_bytes counter.
  std::string note = std::string(920, 'n');
};

class KeyValueMessage : public CFLFamilyRequest {
 public:
  KeyValueMessage() : CFLFamilyRequest(41) {}
  const CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 7;
  char username[64] = "operator";
  std::string nonce = std::string(940, 'k');
};

// A reply, so registerBenchClasses names it in the response column of row 43.
class ElementMessage : public CFLFamilyResponse {
 public:
  ElementMessage() : CFLFamilyResponse(43) {}
  const CFLBodyLayout& bodyLayout() const override;
  uint32_t time = 5;
  uint32_t expires = 30;
  std::string text = std::string(900, 'e');
};

class HelperXmlMessage : public CFLFamilyResponse {
 public:
  HelperXmlMessage() : CFLFamilyResponse(41) {}
  const CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 9;
  char sessionkey[16] = "abc";
  std::string rsaKey = std::string(900, 'r');
};

class EmptyMessage : public CFLFamilyResponse {
 public:
  EmptyMessage() : CFLFamilyResponse(42) {}
  const CFLBodyLayout& bodyLayout() const override;
};

class RawMessage : public CFLFamilyResponse {
 public:
  RawMessage() : CFLFamilyResponse(2022) {}
  const CFLBodyLayout& bodyLayout() const override;
};

// Each table ties members to their names on the wire. A member without an entry here is unknown to
// the layout built from the table.
const CFLField kFormFields[] = {
    CFL_FIELD(FormMessage, id, "id"), CFL_FIELD(FormMessage, type, "type"), CFL_FIELD(FormMessage, stamp, "stamp"),
    CFL_FIELD(FormMessage, name, "name"), CFL_FIELD(FormMessage, note, "note")};
// Objects in one source file are initialised in the order they are defined, so each table stays
// above the layout that is built from it.
const CFLBodyLayout kFormBody = formBody(kFormFields, 2048, 2048);
const CFLField kKeyValueFields[] = {CFL_FIELD(KeyValueMessage, id, "id"),
                                    CFL_FIELD(KeyValueMessage, username, "username"),
                                    CFL_FIELD(KeyValueMessage, nonce, "nonce")};
const CFLBodyLayout kKeyValueBody = keyValueBody(kKeyValueFields);
const CFLField kElementFields[] = {CFL_FIELD(ElementMessage, time, "time", CFL_REQUIRED),
                                   CFL_FIELD(ElementMessage, expires, "expires", CFL_REQUIRED),
                                   CFL_FIELD(ElementMessage, text, "text")};
const CFLBodyLayout kElementBody = elementXmlBody(kElementFields);
const CFLField kHelperFields[] = {CFL_FIELD(HelperXmlMessage, id, "id"),
                                  CFL_FIELD(HelperXmlMessage, sessionkey, "sessionkey"),
                                  CFL_FIELD(HelperXmlMessage, rsaKey, "rsaKey")};
const CFLBodyLayout kHelperBody = helperXmlBody(kHelperFields);
const CFLBodyLayout kEmptyBody = emptyXmlBody();
const CFLBodyLayout kRawBody = rawBody();

// The layouts are returned by reference and have static storage, so the reference outlasts the
// message it was asked from.
const CFLBodyLayout& FormMessage::bodyLayout() const { return kFormBody; }
const CFLBodyLayout& KeyValueMessage::bodyLayout() const { return kKeyValueBody; }
const CFLBodyLayout& ElementMessage::bodyLayout() const { return kElementBody; }
const CFLBodyLayout& HelperXmlMessage::bodyLayout() const { return kHelperBody; }
const CFLBodyLayout& EmptyMessage::bodyLayout() const { return kEmptyBody; }
const CFLBodyLayout& RawMessage::bodyLayout() const { return kRawBody; }

// Each row gives an operation number, its request class and its response class: 41 pairs
// KeyValueMessage with HelperXmlMessage. Only one side of the other rows is measured; FormMessage
// or RawMessage fills the other. BM_Reassemble calls this at the start of each run, so the same
// rows are registered repeatedly.
void registerBenchClasses() {
  static const CFLFactoryRow rows[] = {
      CFL_FACTORY_ROW(44, FormMessage, RawMessage)
      CFL_FACTORY_ROW(41, KeyValueMessage, HelperXmlMessage)
      CFL_FACTORY_ROW(43, FormMessage, ElementMessage)
      CFL_FACTORY_ROW(42, FormMessage, EmptyMessage)
      CFL_FACTORY_ROW(2022, FormMessage, RawMessage)
  };
  registerOperationFactories(rows);
}

// Encodes one default message of the class and returns a copy of its PDU, because the message and
// its buffer are gone when the function returns. A failed encode aborts the program, so no
// benchmark runs on a broken stream.
template <class T>
std::string wireOf() {
  T m;
  m.sequence = 1;
  m.unit = OP_CLIENT;
  // RawMessage has no field table to fill a body from, so 1,000 bytes are set by hand. With if
  // constexpr the branch is not instantiated for the other classes, which take their content from
  // their member defaults.
  if constexpr (std::is_same_v<T, RawMessage>) {
    std::string body(1000, 'w');
    m.setBody(body.data(), static_cast<int32_t>(body.size()));
  }
  if (m.encode() != 0) std::abort();
  return std::string(m.pdu().getStream(), static_cast<size_t>(m.pdu().getStreamLength()));
}

// Counts a message whichever of the two callbacks delivers it, so the total can be compared with
// the number of PDUs fed in.
class CountingListener : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage*) override {
    ++messages;
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, CFLMessage*, const char*) override {
    ++messages;
    return 0;
  }
  int64_t messages = 0;
};

// PDUs per second and bytes per second through reassembly and decoding, the
// stream cut into random pieces of up to 8,192 bytes (one socket read each).
template <class T>
void BM_Reassemble(benchmark::State& state) {
  registerBenchClasses();
  const std::string one = wireOf<T>();
  constexpr int kPerStream = 512;
  std::string stream;
  for (int i = 0; i < kPerStream; ++i) stream += one;
  // The fixed seed gives the same cuts on every run, which keeps results comparable.
  std::mt19937 rng(7);
  std::vector<size_t> cuts;
  for (size_t at = 0; at < stream.size();) {
    // The piece is 1 to 8,192 bytes and never 0, so the loop always advances. The last cut may
    // reach past the end of the stream; the feeding loop trims it.
    size_t n = 1 + rng() % 8192;
    cuts.push_back(n);
    at += n;
  }
  CountingListener listener;
  // One buffer serves all iterations. The stream ends on a PDU boundary, so no partial PDU is
  // carried from one pass into the next, while within a pass a PDU may span several inputData
  // calls.
  CFLStreamBuffer buffer(0, 0, &listener);
  for (auto _ : state) {
    size_t at = 0;
    for (size_t n : cuts) {
      // With a stream of 10,000 bytes and cuts of 6,000 and 5,000, the first call takes 6,000 and
      // the second min(5,000, 4,000) = 4,000, ending exactly at the stream's end.
      size_t take = std::min(n, stream.size() - at);
      buffer.inputData(stream.data() + at, static_cast<int32_t>(take));
      at += take;
    }
  }
  // Each pass must deliver all 512 messages, so 3 iterations expect 1,536. Any other total marks
  // the run as an error, since its rates would not describe the whole stream.
  if (listener.messages != static_cast<int64_t>(state.iterations()) * kPerStream) state.SkipWithError("lost messages");
  state.SetItemsProcessed(state.iterations() * kPerStream);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  state.counters["pdu_bytes"] = static_cast<double>(one.size());
}

// One message is encoded again and again, so its construction is not in the time. The sequence
// number changes on each pass, and the length of the last PDU stands for all of them in the byte
// rate.
template <class T>
void BM_Encode(benchmark::State& state) {
  T m;
  for (auto _ : state) {
    m.sequence++;
    benchmark::DoNotOptimize(m.encode());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.pdu().getStreamLength());
}

// Cycles through the names of rows 1 to kOperationCount - 1 and leaves out row 0. With a count of
// 5, i runs 1, 2, 3, 4, and then 4 % 4 + 1 brings it back to 1. The count must be at least 2, or
// the modulus would be zero.
void BM_LookupByName(benchmark::State& state) {
  int32_t i = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(findOperationRowByName(CFLOperationTable[i].name));
    i = i % (kOperationCount - 1) + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Reassemble, FormMessage);
BENCHMARK_TEMPLATE(BM_Reassemble, KeyValueMessage);
BENCHMARK_TEMPLATE(BM_Reassemble, ElementMessage);
BENCHMARK_TEMPLATE(BM_Reassemble, HelperXmlMessage);
BENCHMARK_TEMPLATE(BM_Reassemble, EmptyMessage);
BENCHMARK_TEMPLATE(BM_Reassemble, RawMessage);
// RawMessage has no line in this group: BM_Encode does not set a body by hand as wireOf does.
BENCHMARK_TEMPLATE(BM_Encode, FormMessage);
BENCHMARK_TEMPLATE(BM_Encode, KeyValueMessage);
BENCHMARK_TEMPLATE(BM_Encode, ElementMessage);
BENCHMARK_TEMPLATE(BM_Encode, HelperXmlMessage);
BENCHMARK_TEMPLATE(BM_Encode, EmptyMessage);
BENCHMARK(BM_LookupByName);

BENCHMARK_MAIN();
