#pragma once
// `ADSClientSession`: the connection of the alarm module to one alarm
// server. Over the login session (address list, probe and connect,
// hand-over of socket events to the module, the login "Login") it adds
// the alarm subscription ("SetAlarmEnable" with the alarm-scheme document,
// and the empty scheme sent after every login), the alarm queries (pages,
// extended pages and counts of a channel the device tree resolves by its
// unit type; today's video alarms and their count), alarm transfers
// ("cuTransferAlarm"), scheme invalidation, client and application alarms,
// door counts, the users' extra information and the option-command
// requests of the alarm server.
// Each request sends one CFL request and keeps its VPSDK message waiting in
// the module's table under the request's sequence.
//
// Ownership: the module's maps hold it by counted reference (see
// ListedServerSession). Threads: requests run on the module's worker.
#include <cstdint>
#include <string>

#include "platform/client/dms/LoginServerSession.h"

namespace VPSdk {

struct AlarmConfirmRecord;
struct AlarmQueryCondition;

class ADSClientSession final : public LoginServerSession {
 public:
  static constexpr int kEmptySchemeBytes = 128;
  static constexpr int32_t kTransferNotBuilt = 2;
  static constexpr int32_t kNoBody = 52;
  static constexpr int32_t kWrongAlarmType = 23;
  // The extended query without a channel asks with this handle alone.
  static constexpr int32_t kUnfilteredExHandle = 5;
  // The page, extended and count queries accept different alarm types.
  enum class QueryKind { kPage, kExtended, kCount };

  ADSClientSession(VPSDKEntityImpl* entity, VPSDKModule* module, const ServerAddressList& addresses,
                   const std::string& serverId, int32_t userId, dsl::DNetEngine* engine);
  ~ADSClientSession() override;

  // A null text is ignored.
  void SetUserName(const char* name);

  // 1 connected, 0 no address could be connected.
  int32_t ConnectAdsServer() { return ConnectToListedServer(); }
  // Sends "Login" and keeps a 457 with the server id waiting. The send's
  // code, or -1 when the 457 could not be made.
  int32_t SendLoginADSPdu(const std::string& serverId) { return SendLogin(serverId); }

  int32_t HandleSetAlarmEnable(VPSDKMessage* msg);  // 460
  // 9 when the channel is not in the tree or its unit type is not served,
  // 23 when the alarm type does not belong to the unit type; -1 without body.
  int32_t HandleQueryAlarmCount(VPSDKMessage* msg);  // 461
  // The extended flag of the condition makes it HandleQueryAlarmEx.
  int32_t HandleQueryAlarm(VPSDKMessage* msg);       // 462
  int32_t HandleQueryAlarmEx(VPSDKMessage* msg);
  // Today's video alarms: the extra-word records, the structured records, the count.
  int32_t HandleTodayVideoAlarm(VPSDKMessage* msg);     // 1607
  int32_t HandleTodayVideoAlarmNew(VPSDKMessage* msg);  // 1621
  int32_t HandleVideoAlarmCount(VPSDKMessage* msg);     // 1612
  // The empty scheme, right after every accepted login; nothing waits for it.
  int32_t HandleSendEmptyXml();
  int32_t HandleTransferAlarm(VPSDKMessage* msg);  // 470
  int32_t HandleQueryZhAlarm(VPSDKMessage* msg);  // 472
  int32_t HandleUpdateAlarmPicPath(VPSDKMessage* msg);  // 473
  int32_t HandleAlarmCapacity(VPSDKMessage* msg);  // 474
  int32_t HandleSchemeInvalidate(VPSDKMessage* msg);  // 463
  // 9 when the channel the alarm names is not in the tree.
  int32_t HandleConfirmAlarm(VPSDKMessage* msg);  // 464
  int32_t HandleRequestAlarm(VPSDKMessage* msg);  // 468
  int32_t HandleQueryDoorInAndOut(VPSDKMessage* msg);  // 469
  // 9 when the channel id is no encoder channel of the tree.
  int32_t HandleClientAlarmToServer(VPSDKMessage* msg);  // 471
  int32_t HandleQueryAllUserExtInfo(VPSDKMessage* msg);  // 477
  // 52 for an empty text.
  int32_t HandleSendAppAlarm(VPSDKMessage* msg);  // 478

  int onStreamError(int32_t connectionId, int32_t subId, int32_t code) override;

 private:
  static constexpr uint32_t kSchemeInvalidState = 2;

  // The device id and channel number of the tree's channel record of the
  // unit type (encoder 1, alarm input 3, door control 7, 8, 10); false when
  // the tree has no such channel.
  bool ChannelOfUnit(const std::string& channelId, int32_t unitType, std::string* device, int32_t* channel);
  // The device and channel an alarm query names: 0, 9 or 23.
  int32_t ResolveQueryChannel(const AlarmQueryCondition& condition, QueryKind kind, std::string* device,
                              int32_t* channel);
  bool ConfirmTarget(const AlarmConfirmRecord& record, std::string* device, int32_t* channel);
  // "CU_QueryAllAlarm", plain or with the structure type.
  int32_t SendVideoAlarmQuery(VPSDKMessage* msg, bool structured);
  // "CU_ClientAlarm" with the client's id.
  int32_t SendClientAlarm(const char* deviceId, int32_t channel, int32_t type, int32_t status, uint32_t alarmTime,
                          const char* text, VPSDKMessage* msg);
  // "size=<length>&xml=" and the document, as one body.
  int32_t SendSubscription(const char* xml, uint32_t length, VPSDKMessage* msg);

  std::string m_userName;  // worker-owned
};

}  // namespace VPSdk
