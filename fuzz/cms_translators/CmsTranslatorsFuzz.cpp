// Feeds what the central management server sends to the CMS module as its
// worker receives it: the bytes of the connection go through the session's
// reassembler to the module's routing, and so to the push translator (coded
// function messages, rights, calibration and share notices), the JSON
// document translator (pushed and answered documents) and the data-reply
// readers. The first byte picks the kind of request the server answers (a
// waiting message under sequences 1 to 4, as a caller's request leaves it);
// the rest is the stream. The entity's callback module runs, so notices are
// made and delivered (to nobody) as in the client.
#include <cstddef>
#include <cstdint>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/InternalBodies.h"

namespace {

using namespace VPSdk;

// The CMS module with its notice handler reachable, as its worker calls it.
class FuzzedCms : public CMSClientMdl {
 public:
  using CMSClientMdl::CMSClientMdl;
  using CMSClientMdl::DealWithOneNotify;
};

// Requests whose answers the module reads with a reader of their own.
constexpr uint32_t kWaitingTypes[] = {
    VPSDK_CMD_ASK_FOR_SYSTEM_TIME,     VPSDK_CMD_ASK_FOR_USER_AUTHORITY, VPSDK_CMD_CUSTOM_ALARM_TYPE,
    VPSDK_CMD_DIR_SEARCH,              VPSDK_CMD_GET_CONFIG_INFO,        VPSDK_CMD_GET_DEVICE_LIST,
    VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE,  VPSDK_CMD_GET_FUN_RIGHT,          VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER,
    VPSDK_CMD_GET_MENU_RIGHT,          VPSDK_CMD_GET_OWNER_FILE,         VPSDK_CMD_GET_SERVER_SPM_CONFIG,
    VPSDK_CMD_LOAD_M_CALI_INFO,        VPSDK_CMD_QUERY_REQU_FTP_PIC,     VPSDK_CMD_REPORT_PEOPLE_NUM,
    VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE,   VPSDK_CMD_SOCIAL_ALARM,           VPSDK_CMD_SYSTEM_ALARM_TYPE,
    VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,   VPSDK_CMD_USER_ORG_INFO,          VPSDK_CMD_START_BROADCAST,
};
constexpr int32_t kWaitingSequences = 4;

VPSDKEntityImpl* Entity() {
  static VPSDKEntityImpl* entity = [] {
    RegisterCMSClientModule();
    auto* e = new VPSDKEntityImpl();  // lives as long as the process
    e->GetMsgCallbackModule()->Start();
    return e;
  }();
  return entity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A module of its own per input: each input is one connection's stream.
  dsl::DRef<FuzzedCms> cms = dsl::MakeRef<FuzzedCms>(Entity());
  const uint32_t type = kWaitingTypes[data[0] % (sizeof kWaitingTypes / sizeof kWaitingTypes[0])];
  for (int32_t sequence = 1; sequence <= kWaitingSequences; ++sequence) {
    VPSDKMessagePtr waiting = NewMessage(type);
    cms->AddWaitingMsg(sequence, waiting.get());
  }
  VPSDKMessagePtr bytes = NewMessage(VPSDK_CMD_NET_PDU);
  if (auto* body = bytes->Body<NetPduMsg>()) body->SetData(reinterpret_cast<const char*>(data) + 1, static_cast<int32_t>(size - 1));
  cms->DealWithOneNotify(bytes.get());
  cms->AnswerEveryWaiting();
  return 0;
}
