/*
 * Turns three decoder requests into option commands that differ only in the command name: one
 * shared helper reads the device id from the body, builds the request and hands it to the session
 * together with the message that waits for the answer.
 */
#include "platform/client/cms/CMSDeviceQueries.h"

#include "platform/client/cms/CMSSession.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

int32_t CMSDeviceQueries::HandleQueryDecoderStatus(VPSDKMessage* msg) {
  return SendDecoderCommand(msg, "QueryDecoderStatus");
}

int32_t CMSDeviceQueries::HandleQueryDecoderSysInfo(VPSDKMessage* msg) {
  return SendDecoderCommand(msg, "QueryDecoderSysInfo");
}

int32_t CMSDeviceQueries::HandleRestartDecoderDevice(VPSDKMessage* msg) {
  return SendDecoderCommand(msg, "ReStartDecoderDevice");
}

int32_t CMSDeviceQueries::SendDecoderCommand(VPSDKMessage* msg, const char* command) {
  auto* body = msg->Body<GBTBaseMsg>();
  // A message whose body is no GBTBaseMsg is answered at once, before a request is built or a
  // sequence number is drawn.
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(command);
  request->setParam("DevId", body->m_deviceId);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), false);
}

}  // namespace VPSdk
