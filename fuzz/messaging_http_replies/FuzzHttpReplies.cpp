// A reply body of the messaging services over HTTP, read by every reader a
// reply can meet: the token reply, the gateway host list, and the service
// calls' judgement in each of its modes (API, plain, history records). Each
// reader answers exactly once, whatever the body holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "messaging/api/KChatServiceRequest.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messaging;
  const std::string body(reinterpret_cast<const char*>(data), size);
  if (auto tokens = transport::KWCoreManager::readTokenReply(body); tokens && tokens->uid.empty()) std::abort();
  transport::HostsManager::sharedInstance()->receiveHostList(body);
  if (transport::HostsManager::sharedInstance()->hosts().empty()) std::abort();
  using api::ServiceRequest::ReplyMode;
  for (ReplyMode mode : {ReplyMode::Api, ReplyMode::Plain, ReplyMode::History}) {
    int answers = 0;
    api::ServiceRequest::judge(mode, body, [&](const std::optional<kit::Value>& reply, const api::Error& error) {
      ++answers;
      if (reply.has_value() == error.has_value()) std::abort();
    });
    if (answers != 1) std::abort();
  }
  return 0;
}
