// Encode and decode costs of the live road's most frequent messages: the
// heartbeat (form request), the login (key/value form), the video reply
// (element XML) and a whole received reply through the operation registry.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/live/LiveMessages.h"

namespace {

// Returns a copy of the bytes, so they stay valid after the message that encoded them is gone.
std::string encoded(cfl::CFLMessage& m) {
  m.encode();
  return std::string(m.pdu().getStream(), static_cast<size_t>(m.pdu().getStreamLength()));
}

// The message is created and filled inside the loop, so the time covers construction and field
// copies as well as the encode.
void BM_HeartbeatEncode(benchmark::State& state) {
  for (auto _ : state) {
    cfl::CFLCUHeartBeatRequest beat;
    std::strcpy(beat.host, "127.0.0.1");
    beat.port = 9000;
    beat.id = 1000;
    beat.expires = 120;
    benchmark::DoNotOptimize(beat.encode());
  }
}
BENCHMARK(BM_HeartbeatEncode);

// The login is encoded once before the loop, so only decoding is timed. Each pass decodes into a
// new object, so no values from an earlier pass are left in it, and its construction counts in the
// time.
void BM_LoginRequestRoundTrip(benchmark::State& state) {
  cfl::CFLCULoginRequest login;
  std::strcpy(login.username, "alice");
  login.auth = 1;
  login.nonce = "0123456789abcdef0123456789abcdef";
  login.response = "fedcba9876543210fedcba9876543210";
  std::string bytes = encoded(login);
  for (auto _ : state) {
    cfl::CFLCULoginRequest read;
    benchmark::DoNotOptimize(read.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())));
  }
}
BENCHMARK(BM_LoginRequestRoundTrip);

// The reply that both video benchmarks decode, so their times differ by the way the message is
// made and not by its content. Its url field holds two addresses joined by a bar.
std::string videoReplyBytes() {
  cfl::CFLCUVideoResponse reply;
  std::strcpy(reply.url, "rtsp://10.0.0.2:554/live/1|rtsp://10.0.0.3:554/live/1");
  std::strcpy(reply.ip, "10.0.0.2");
  reply.session = 7;
  reply.token = 123456;
  return encoded(reply);
}

void BM_VideoReplyDecode(benchmark::State& state) {
  std::string bytes = videoReplyBytes();
  for (auto _ : state) {
    cfl::CFLCUVideoResponse read;
    benchmark::DoNotOptimize(read.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())));
  }
}
BENCHMARK(BM_VideoReplyDecode);

// Registration must come before the loop, since createMessageFromPacket picks the class from the
// packet through the registry. Compared with BM_VideoReplyDecode, the time adds that choice and
// the creation of a counted message, released at the end of each pass.
void BM_VideoReplyThroughRegistry(benchmark::State& state) {
  cfl::registerLiveOperations();
  std::string bytes = videoReplyBytes();
  for (auto _ : state) {
    int32_t result = 0;
    dsl::DRef<cfl::CFLMessage> m = cfl::createMessageFromPacket(bytes.c_str(), static_cast<int32_t>(bytes.size()), &result);
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_VideoReplyThroughRegistry);

}  // namespace

BENCHMARK_MAIN();
