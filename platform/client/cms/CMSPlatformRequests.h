#pragma once
// `CMSPlatformRequests`: the requests of the central-management client about
// the platform itself: its flow figures (`queryPlatformFlow`), a society
// alarm's status (`cuOption`), the caller's own JSON documents
// (`generalJsonTransport`, also for a device's configuration), the sleep settings (`CU_GeneralMessage`), and the
// two-way time synchronisation (`syncTime`), which the platform may start as
// well, and the TV walls it manages: their list (`getTVWallConfigList`), a
// wall's tasks (`querytvwalltasklist`) and one task's document
// (`gettvwalltaskinfo`), each copied into the waiting body for the callback,
// and a wall's layout, a platform file (`cuGetFile`) that the file replies
// store in the waiting body.
// The offset a synchronisation yields moves this client's idea of the
// time (SetClockOffset, bounded), never the host's clock.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only.
#include <cstdint>

#include "platform/client/cms/CMSContext.h"

namespace VPSdk {

class CMSPlatformRequests : private CMSPart {
 public:
  static constexpr int32_t kSleepSubType = 1;      // VPSDK_CMD_SLEEP
  static constexpr int32_t kSaveSleepSubType = 2;  // VPSDK_CMD_SAVE_SLEEP
  // A TV-wall reply that could not be read (no list body, a task list that
  // is not XML, a task without its document).
  static constexpr int32_t kTvWallReplyUnreadable = 51;

  using CMSPart::CMSPart;

  // ---- Requests (worker) ----
  int32_t HandleQueryPlatformFlow(VPSDKMessage* msg);     // VPSDK_CMD_HD_PLATFORM_FLOW
  int32_t HandleSetPoliceStatus(VPSDKMessage* msg);       // VPSDK_CMD_SET_POLICE_STATUS
  int32_t HandleGeneralJsonSendToCms(VPSDKMessage* msg);  // VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS
  int32_t HandleDevConfigInfo(VPSDKMessage* msg);         // VPSDK_CMD_DEV_CONFIG_INFO
  int32_t HandleSleep(VPSDKMessage* msg, int32_t subType);  // VPSDK_CMD_SLEEP, VPSDK_CMD_SAVE_SLEEP
  int32_t HandleSetSyncTime(VPSDKMessage* msg);           // VPSDK_CMD_SET_SYNC_TIME
  int32_t HandleSyncTimeToCms(VPSDKMessage* msg);         // VPSDK_CMD_SYNC_TIME_TO_CMS
  int32_t HandleGetTvWallList(VPSDKMessage* msg);         // VPSDK_CMD_GET_TV_WALL_LIST
  int32_t HandleGetTvWallInfo(VPSDKMessage* msg);         // VPSDK_CMD_GET_TV_WALL_INFO
  int32_t HandleGetTvWallSchemeList(VPSDKMessage* msg);   // VPSDK_CMD_GET_TV_WALL_SCHEME_LIST
  int32_t HandleGetTvWallSchemeInfo(VPSDKMessage* msg);   // VPSDK_CMD_GET_TV_WALL_SCHEME_INFO

  // ---- Replies and pushes (worker) ----
  void OnQueryPlatformFlowResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnSyncTimeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // The platform starts a synchronisation: answered with the next step (4
  // when not allowed). 0, or -1 when not allowed.
  int32_t OnSyncTimeRequest(cfl::CFLMessage* request, const char* body);
  // The TV-wall replies (status 2xx): the body gets the list, the tasks or
  // the task's document and the request is answered 0, or
  // kTvWallReplyUnreadable.
  void OnTvWallListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnTvWallTaskListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnTvWallTaskInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

 private:
  int32_t SendSyncTimeStep(VPSDKMessage* msg, int32_t step);

  bool m_syncAllowed = false;
  // Seconds of the server and of this client at step 1.
  int64_t m_syncT1s = 0;
  int64_t m_syncT1l = 0;
};

}  // namespace VPSdk
