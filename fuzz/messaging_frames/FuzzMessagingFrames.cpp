// Gateway bytes through the frame reader, cut at places the first byte picks,
// then each body parsed as an envelope and its content as the inner message
// the dispatch would read. Checks: the same frames whatever the cut, no body
// above the cap, and every parsed message re-encodes to an equal message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/messaging_support/WireRoundTrip.h"
#include "messaging/wire/Frame.h"

namespace {

using namespace messaging::wire;

struct Collect : FrameReader::Sink {
  std::vector<std::string> frames;
  bool bad = false;
  void onFrame(std::string_view body) override {
    if (body.empty() || body.size() > kMaxFrameBody) std::abort();
    frames.emplace_back(body);
  }
  void onBadHeader(const KWMessageHeader&) override { bad = true; }
};

template <class T>
void roundTrip(std::string_view bytes) {
  (void)messaging::fuzzing::parseAndRoundTrip<T>(bytes);
}

void dispatch(std::string_view body) {
  auto packet = parse<KWDormaPacket>(body);
  if (!packet.ok()) return;
  roundTrip<KWDormaPacket>(body);
  const std::string& content = packet.message->content();
  const std::string& id = packet.message->callbackid();
  if (id == "07") roundTrip<SyncResp>(content);
  else if (id == "13" || id.empty()) roundTrip<GetItemUnreadResp>(content);
  else if (id == "08" || id == "12") roundTrip<FileData>(content);
  else if (id == "03") roundTrip<FolderCreateResp>(content);
  else roundTrip<MetaSet>(content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t step = data[0] % 64 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  FrameReader whole;
  Collect a;
  whole.feed(stream, a);
  FrameReader cut;
  Collect b;
  for (size_t at = 0; at < stream.size() && !b.bad; at += step) cut.feed(stream.substr(at, step), b);
  if (a.frames != b.frames || a.bad != b.bad) std::abort();
  for (const auto& f : a.frames) dispatch(f);
  return 0;
}
