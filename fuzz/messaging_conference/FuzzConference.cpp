// A conference callback or notice text from the gateway: read as the general
// reply, delivered to a delegate that takes every callback, read as the
// record hosts are offered, and read as a notice; none of it may crash,
// whatever the JSON holds.
#include <cstdint>
#include <string>

#include "fuzz/messaging_support/TakesEverything.h"
#include "messaging/session/KWConferenceEvents.h"
#include "messaging/sip/ConferenceResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging::session;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)KWConferenceEvents::readReply(text, "10086");
  static messaging::fuzzing::TakesEverything delegate;
  KWConferenceEvents::deliver(text, "10086", delegate, nullptr, [](std::function<void()> fn) { fn(); });
  (void)messaging::sip::ConferenceResponse::initWithDate(text);
  (void)KWConferenceEvents::readNotice(text);
  (void)KWConferenceEvents::readUnreadNoticeTag(text);
  return 0;
}
