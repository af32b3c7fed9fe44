#pragma once
// What the sweeps of the central client's types share: posting a typed
// request through the entity as a facade does, the row helpers that fill
// a typed body and read back what it kept, and what counts as compared.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <json/json.h>

#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFuncBase.h"

namespace periphery {

// Posts a typed request through the entity as every facade posts one: a
// fresh sequence, kind request, the central module as target and the
// callback module as sender, so the answer reaches the family's callbacks.
class CentralPoster : public VPSdk::VPSDKFuncBaseImp {
 public:
  explicit CentralPoster(VPSdk::VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(0, entity) {}
  int32_t Post(VPSdk::VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetCMSClientMdl()); }
};

template <class Body>
std::function<void(VPSdk::VPSDKCBMessage&)> Filling(std::function<void(Body&)> fill) {
  return [fill](VPSdk::VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}
template <class Body>
std::function<std::string(VPSdk::VPSDKCBMessage&)> Keeping(std::function<std::string(Body&)> keep) {
  return [keep](VPSdk::VPSDKCBMessage& b) { return keep(static_cast<Body&>(b)); };
}
inline std::string Whole(const std::string& answer) { return answer; }

// How many pairs of the request's form the peer journaled (-1: none read).
inline int JournaledPairCount(const std::string& line) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr)) return -1;
  const Json::Value& fields = value["fields"];
  return fields.isObject() ? static_cast<int>(fields.size()) : (fields.isNull() ? 0 : -1);
}

// Whether a sweep row compares anything of its request at the peer: the
// fields it names, or for a bare request (one that carries nothing) that the
// peer got no pair at all. A row that compares nothing counts as unchecked.
inline bool ComparedAtPeer(const std::string& line, bool bare, const std::map<std::string, std::string>& fields) {
  return bare ? JournaledPairCount(line) == 0 : !fields.empty();
}

}  // namespace periphery
