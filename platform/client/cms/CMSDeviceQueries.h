#pragma once
// `CMSDeviceQueries`: what the central-management client asks of the
// platform's decoders (their status, their system information, a restart),
// each one option command ("cuOption") naming the device. The option reply
// answers the waiting message through the module's reply table.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only.
#include <cstdint>

#include "platform/client/cms/CMSContext.h"

namespace VPSdk {

class CMSDeviceQueries : private CMSPart {
 public:
  using CMSPart::CMSPart;

  // ---- Requests (worker) ----
  int32_t HandleQueryDecoderStatus(VPSDKMessage* msg);    // VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO
  int32_t HandleQueryDecoderSysInfo(VPSDKMessage* msg);   // VPSDK_CMD_GET_DECORDER_DEVICE_INFO
  int32_t HandleRestartDecoderDevice(VPSDKMessage* msg);  // VPSDK_CMD_DECORDER_DEVICE_REBOOT

 private:
  // Sends the command with "DevId" = the body's device id, with no server
  // address in the start line, and keeps msg waiting.
  int32_t SendDecoderCommand(VPSDKMessage* msg, const char* command);
};

}  // namespace VPSdk
