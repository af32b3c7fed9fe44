/*
 * Queries a camera's points and cruise routes and saves a route on the platform. A handler looks
 * up the caller's channel in the main device tree, since the requests name a camera by device id
 * and channel number, then fills the request and passes it to SendAndWait. The reply methods copy
 * the result into the body of the waiting message and answer it. Points exist in a plain and an
 * extended form: the command picks the request, and the type of the reply picks the body to fill.
 */
#include "platform/client/cms/CMSPtzRequests.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/protocol/recording/PointMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"

namespace VPSdk {

namespace {

// The channel as the tree knows it: device id and channel number.
bool LookUp(const CMSContext& context, const char* channelId, DGP::EncChannelInfo* record) {
  // A null or empty id, an absent entity or tree and a channel the tree does not know all give
  // false, which the handlers report as kCameraUnknown. The record may be read only after true.
  if (channelId == nullptr || channelId[0] == 0 || context.entity == nullptr) return false;
  DGP::DGroupParser* tree = ParserOf(context.entity->GetMainTree());
  return tree != nullptr && tree->GetChannelInfo(channelId, record) == 0;
}

// The route's fields of a cruise request: channel, device and "device$channel".
template <class Request>
void FillCruise(Request& request, const DGP::EncChannelInfo& record) {
  // The channel goes out twice, as a number and inside the camera name: device "dev1" with channel
  // 3 gives "dev1$3". Both come from the same record so that they agree.
  request.channelno = static_cast<uint32_t>(record.channelIndex);
  BoundedCopy(request.devid, record.deviceId.c_str());
  const std::string camera = std::string(record.deviceId.c_str()) + "$" + std::to_string(record.channelIndex);
  BoundedCopy(request.cameraid, camera.c_str());
}

// Serves both forms of the point reply. The watch point, leisure time and enable fields are copied
// only if the body's point type has a watchPoint; this is decided at compile time, so the plain
// body needs none of them.
template <class Reply, class Body>
void CopyPoints(const Reply& reply, Body& body) {
  // The count comes from the reply, so it is limited before it steers the loop over the body's
  // points. It is stored in 8 bits: a kMaxPoints above 255 would let it wrap.
  const size_t count = std::min<size_t>(reply.count, PtzPointQueryHead::kMaxPoints);
  body.m_pointCount = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) {
    auto& to = body.m_points[i];
    to.point = reply.points[i].Code;
    // The text may fill both characters without a closing zero, hence the bounded length and the
    // zero written by hand. "AB" puts that zero at index 2, so attribute needs room for three
    // characters.
    const size_t attribute = ::strnlen(reply.points[i].text, 2);  // a text of at most 2 characters
    std::memcpy(to.attribute, reply.points[i].text, attribute);
    to.attribute[attribute] = 0;
    BoundedCopy(to.name, reply.points[i].Name);  // at most 31 characters
    if constexpr (requires { to.watchPoint; }) {
      to.watchPoint = reply.points[i].WatchPoint;
      to.leisureTime = reply.points[i].LeisureTime;
      to.enable = reply.points[i].Enable;
    }
  }
}

}  // namespace

int32_t CMSPtzRequests::HandlePointQuery(VPSDKMessage* msg) {
  auto* body = msg->Body<PtzPointQueryHead>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo record;
  if (!LookUp(m_context, body->m_channelId, &record)) return kCameraUnknown;
  // The two request classes are filled alike, and a generic lambda spares a second copy of these
  // lines.
  auto fill = [&](auto& request) {
    request.channelno = static_cast<uint32_t>(record.channelIndex);
    BoundedCopy(request.devid, record.deviceId.c_str());
  };
  // The command is read from the inner message because both commands are accepted through the same
  // PtzPointQueryHead. The extended request is the one whose reply brings the additional point
  // fields.
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_PTZ_POINT_QUERY_EX) {
    auto request = dsl::MakeRef<cfl::CFLCUQueryPointExRequest>();
    fill(*request);
    return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
  }
  auto request = dsl::MakeRef<cfl::CFLCUQueryPointRequest>();
  fill(*request);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPtzRequests::HandleCruiseQuery(VPSDKMessage* msg) {
  auto* body = msg->Body<PtzCruiseQueryMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo record;
  if (!LookUp(m_context, body->m_channelId, &record)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCULoadCruiseRequest>();
  // The caller's number goes out as the client id; -1 leaves the login's.
  if (body->m_cruiseId == -1) {
    // The user id is read from the session when the request is built, so it is the one in force at
    // that moment.
    request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  } else if (!FieldFit()(request->clientid, body->m_cruiseId)) {
    return kValueDoesNotFit;
  }
  FillCruise(*request, record);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPtzRequests::HandleSaveCruise(VPSDKMessage* msg) {
  auto* body = msg->Body<PtzSaveCruiseMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo record;
  if (!LookUp(m_context, body->m_channelId, &record)) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUSaveCruiseRequest>();
  const char* text = body->m_cruiseText.c_str();
  // The stated length and the first zero byte both limit the text: 100 stated over 40 characters
  // gives 40, and 10 stated gives 10.
  const size_t length = std::min<size_t>(body->m_cruiseTextLength, ::strnlen(text, body->m_cruiseTextLength));
  // A route cut short would be saved as another route: refuse it whole.
  if (length >= sizeof request->xml) return VPSDK_RET_ENCODE_FAILED;
  // The length test above leaves room for the closing zero, which memcpy does not add: a field of
  // N bytes takes at most N - 1 characters.
  std::memcpy(request->xml, text, length);
  request->xml[length] = 0;
  // This is the same id that HandleCruiseQuery sends for a cruise id of -1.
  request->clientid = static_cast<uint32_t>(m_context.session.m_userId);
  FillCruise(*request, record);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// The reply's own type selects plain or extended, so the command need not be looked at again. A
// reply of neither type leaves the body untouched and goes to AnswerUnreadReply.
void CMSPtzRequests::OnPointReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  if (auto* points = dynamic_cast<cfl::CFLCUQueryPointResponse*>(reply)) {
    if (auto* body = waiting->Body<PtzPointQueryMsg>()) CopyPoints(*points, *body);
  } else if (auto* extended = dynamic_cast<cfl::CFLCUQueryPointExResponse*>(reply)) {
    if (auto* body = waiting->Body<PtzPointQueryEXMsg>()) CopyPoints(*extended, *body);
  } else {
    AnswerUnreadReply(waiting);
    return;
  }
  waiting->Reply(0);
}

void CMSPtzRequests::OnCruiseReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* cruise = dynamic_cast<cfl::CFLCULoadCruiseResponse*>(reply);
  auto* body = waiting->Body<PtzCruiseQueryMsg>();
  // Both casts are tested before anything is copied, so the answer 0 is given only when a route
  // text was put into the body.
  if (cruise == nullptr || body == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  BoundedCopy(body->m_cruiseText, cruise->xml);
  waiting->Reply(0);
}

}  // namespace VPSdk
