#pragma once
// `CMSRecordRequests`: the recording requests of the central-management
// client beside playback itself: the month calendar of recorded days
// ("cuGetRecordStatus"), the records of an alarm ("queryRecordByAlarmInfo"),
// record tags ("queryRecordTag", "operateRecordTag"), a channel's first
// record (the option command "ChnlFirstRecord"), record deletion
// ("cuDeleteRecord") and a device's time synchronisation ("CU_SyncTime").
//
// Record-source codes differ between the client and the tag messages: the
// mappings are rows of a table next to the code.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context. Threads: the module's worker only; it keeps no state.
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSContext.h"

namespace cfl {
class CFLMessage;
}

namespace VPSdk {

class CMSLoginDriver;
class CMSMediaRequests;

class CMSRecordRequests : private CMSPart {
 public:
  static constexpr int32_t kUnknownChannel = 9;
  static constexpr int32_t kBadTagReply = 51;
  static constexpr const char* kFirstRecordCommand = "ChnlFirstRecord";

  // media: the module's media part (camera names by the tree); login: its
  // login driver (the user name); both outlive this part.
  CMSRecordRequests(const CMSContext& context, const CMSMediaRequests& media, const CMSLoginDriver& login)
      : CMSPart(context), m_media(media), m_login(login) {}

  // ---- Requests (worker) ----
  int32_t HandleQueryDateHasRecord(VPSDKMessage* msg);  // VPSDK_CMD_QUERY_DATE_HAS_RECORD
  int32_t HandleQueryAlarmRecord(VPSDKMessage* msg);    // VPSDK_CMD_QUERY_ALARM_RECORD
  int32_t HandleQueryTagInfo(VPSDKMessage* msg);        // VPSDK_CMD_QUERY_TAG_INFO
  int32_t HandleOperatorTagInfo(VPSDKMessage* msg);     // VPSDK_CMD_OPERATOR_TAG_INFO
  int32_t HandleFirstRecord(VPSDKMessage* msg);         // VPSDK_CMD_FIRST_RECORD
  int32_t HandleDeleteRecord(VPSDKMessage* msg);        // VPSDK_CMD_DELETE_RECORD
  int32_t HandleSyncTime(VPSDKMessage* msg);            // VPSDK_CMD_SYNC_TIME

  // ---- Replies (worker); body: the reply's body when it came apart, else null ----
  void OnRecordStatusReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  void OnQueryTagReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnOperateTagReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  // A cuOption reply: true when it answered a first-record query.
  bool OnFirstRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // A CU_SyncTime reply: true when it answered a device time synchronisation.
  bool OnDeviceSyncTimeReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

 private:
  const CMSMediaRequests& m_media;
  const CMSLoginDriver& m_login;
};

// Record-source codes of the tag messages.
int32_t TagQuerySource(int32_t sdkSource);
int32_t TagReplySource(int32_t tagSource);
int32_t TagOperationSource(int32_t sdkSource);

}  // namespace VPSdk
