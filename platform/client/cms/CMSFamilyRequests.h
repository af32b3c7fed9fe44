#pragma once
// `CMSFamilyRequests`: the requests of the further message families that the
// facades, the pushed codes and the transit module post to the central
// management server: alarm schemes and time templates, the alarm-type lists,
// timed presets and lot points, uploaded pictures, the user's own password,
// the customer queries of the alarm hosts, areas and their relations, the
// users' stored files, platform recordings, the database type, the servers'
// state, domains and news, phone subscriptions, the general JSON methods of
// the further families, the controls of the matrix behind a TV wall, door
// swipes and road-gate passes with the holders of cards and vehicles, a TV
// wall's tasks deleted and changed, the playback speed of a decoder port,
// the picture-in-picture layout of a matrix's screens and the walls' running
// tasks, the
// linked resources, the interrogation rooms (cases and persons, notes, note
// templates, common sentences, rooms and their users, record tags, burn
// parameters, the court snapshot and the live broadcast), device texts,
// application alarms, people counts, commands between clients, talk logs,
// and the answers to shared RTSP addresses. Each
// message type is one row of a table: the operation it sends, the step that
// fills the request from the body and the step that fills the body from the
// reply; a row without a reply step answers 0, and the rows whose replies
// another part of the module reads (stored files, JSON documents) say so.
// The pushed server-status reports, news and domain states become notices.
//
// A reply reaches its row by the waiting message's type and must be of the
// row's operation; a reply the step cannot read answers 51 (never 0).
//
// Shared addresses: the platform pushes "ShareRtspUrl" requests; each is kept
// under its sequence (the play id the application hands back), its notice
// goes to the callback module, and the play or teardown of that address
// answers the push (operate code 1 playing, 2 ended). A play id that names
// no kept push is refused with kUnknownShare.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context and the data part it hands option replies to. Threads: the module's
// worker only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/client/cms/CMSContext.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace DGP {
class EncChannelInfo;
}

namespace VPSdk {

struct CMSOutgoing;
class CMSDataRequests;
class CMSMediaRequests;

class CMSFamilyRequests : private CMSPart {
 public:
  static constexpr int32_t kCameraUnknown = 9;  // a channel the tree does not hold
  static constexpr int32_t kUnknownShare = 16;  // a play id that names no pushed address, or a share
                                                // of a session with no open stream

  // The code word the alarm re-handling time is asked with (CU_GeneralMessage).
  static constexpr const char* kReDealTimeWord = "bjyypt";

  // One room of an interrogation login's answer, as the body's room list
  // holds it (the room's online state is not handed on).
  struct InterrogationRoomEntry {
    int32_t roomId = 0;
    char roomName[64] = {};
    char clientIp[32] = {};
    char deviceId[32] = {};
    char deviceIp[32] = {};
    int32_t devicePort = 0;
    char hostLoginName[32] = {};
    char hostLoginPassword[16] = {};  // a credential: never logged
  };

  // One served type, the operation it sends and whether its reply is read
  // (a row without a reply step hands the caller nothing: a successful reply
  // answers 0, a refusal its code) (tests and diagnostics).
  struct Served {
    int32_t type;
    const char* operation;
    bool readsReply;
  };

  // data: the part that serves every option reply; media: the part that
  // knows the open live streams (a share names one). Both are made before
  // this one.
  CMSFamilyRequests(const CMSContext& context, CMSDataRequests& data, const CMSMediaRequests& media)
      : CMSPart(context), m_data(data), m_media(media) {}

  // ---- Requests (worker) ----
  // True when the type is a row of the table; *rc is then the handler's
  // result (0 sent and waiting, else the immediate answer).
  bool Handle(VPSDKMessage* msg, int32_t* rc);

  // ---- Replies (worker) ----
  // A reply (status 2xx) to a request of the table: true when handled here.
  bool OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

  // ---- Pushed requests (worker) ----
  // A pushed "ShareRtspUrl": kept for its answer, handed to the callback
  // module as VPSDK_CMD_NOTIFY_RTSP_URL.
  void OnShareRtspUrl(cfl::CFLMessage* request, const char* body);
  // A pushed "ReportServerStatus" with a document: the callback module's
  // VPSDK_CMD_SERVER_STATUS_NOTIFY (types, codes and states of the servers).
  void OnReportServerStatus(cfl::CFLMessage* request, const char* body);
  // Pushed "CU_NotifyNewsRequest": VPSDK_CMD_NOTIFY_NEWS with the news ids.
  void OnNotifyNews(cfl::CFLMessage* request);
  // Pushed "CU_NotifyRelation": VPSDK_CMD_NOTIFY_RELATION, its flag the
  // change kind and the users it lists the entries.
  void OnNotifyRelation(cfl::CFLMessage* request);
  // Pushed "CU_NotifyDomainStatus": VPSDK_CMD_NOTIFY_DOMAIN_STATUS.
  void OnNotifyDomainStatus(cfl::CFLMessage* request);
  // Another client's command, pushed as "CU_CUToCU": acknowledged on the
  // wire with the response class (its command, sender and receiver), and
  // handed to the callback module as VPSDK_CMD_TO_CU (direction 1, to be
  // answered; the reply id is the command's grade).
  void OnClientCommand(cfl::CFLMessage* request);

  // Every type of the table with its operation, in table order.
  static std::vector<Served> ServedTypes();

  // The reply step of a type's row alone, without the part: the waiting
  // body filled from the reply (the message the registry made, and the body
  // as it arrived), nothing posted or answered. 0, or 51 for a reply it
  // cannot read; 0 for a row without a reply step; -2 for a type that is no
  // row (the fuzz target's entry).
  static int32_t ReadReplyOf(int32_t type, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

 private:
  struct Row;
  using Fill = int32_t (CMSFamilyRequests::*)(VPSDKMessage* msg, CMSOutgoing& out);
  // self: the part, or null to read without handing the reply on.
  using Read = int32_t (*)(CMSFamilyRequests* self, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static const Row* RowOf(int32_t type);
  // The channel as the tree knows it.
  static bool LookUpChannel(const CMSContext& context, const char* channelId, DGP::EncChannelInfo* record);
  // The read of a row whose replies the module's stored-file part reads.
  static int32_t ReadElsewhere(CMSFamilyRequests*, cfl::CFLMessage*, VPSDKMessage*, const char*) { return -2; }

  // Request steps: fill out from the body; a non-zero return answers the
  // message at once and sends nothing.
  int32_t FillUploadPicture(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillUserPwdUpdate(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTimePoints(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillLotPoints(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSchemeList(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSchemeInfo(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveScheme(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDeleteScheme(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTimeTemplate(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillAlarmTypes(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillCustomer(VPSDKMessage* msg, CMSOutgoing& out);
  // Areas, recordings, stored files and server information
  // (CMSFamilySteps.cpp), the second extra family (CMSExtraSteps.cpp).
  int32_t FillAreaList(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDeviceAreas(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillAreaPoints(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveArea(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDeleteArea(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillUploadRelation(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillAreaRights(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillStoredFile(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillStartRecord(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillStopRecord(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDataBaseType(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillServersStatus(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillServerDesc(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillRestartServer(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillAllDomains(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillNews(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillOrgTree(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillPhoneSubscribe(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillJsonMethod(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDriverMobile(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillChannelAlarmTypes(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillVideoAlarmHost(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillCustomerPage(VPSDKMessage* msg, CMSOutgoing& out);
  // The matrix behind a TV wall, doors, cards, road gates, vehicles and
  // linked resources (CMSEquipmentSteps.cpp).
  int32_t FillMatrixMapping(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillMatrixPower(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillMatrixAddFrame(VPSDKMessage* msg, CMSOutgoing& out);
  // A wall's tasks and the matrix's playback and picture-in-picture layout
  // (CMSEquipmentSteps.cpp).
  int32_t FillDeleteTvWallTask(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillModifyTvWallTask(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillMatrixPlayPort(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillPicInPic(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTvWallRunInfo(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveDoor(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveRoadGate(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillHolderQuery(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillLinkedResource(VPSDKMessage* msg, CMSOutgoing& out);
  // The interrogation rooms (CMSCaseSteps.cpp).
  int32_t FillCaseQuery(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSavePerson(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveInterrogation(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveCase(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillDownLoadNote(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillGeneralMessage(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillLabelQuery(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillUserGroups(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillInterrogationSeq(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillNoteTemplate(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillCommonSentence(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillNotifyAll(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillLoginInterrogation(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTemplateList(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillRecordTag(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillBurnParam(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillControlLive(VPSDKMessage* msg, CMSOutgoing& out);
  // The extra families' further rows, device texts, application alarms and
  // people counting (CMSExtraSteps.cpp).
  int32_t FillClassChange(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillRecordUpload(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTrafficData(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillOsdOperation(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillQuerySms(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillSaveSms(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillUserCameras(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillMenuTool(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillShareRtspUrl(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillToCU(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillTalkLog(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillOsdAlarm(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillAppAlarm(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillReportPeopleCount(VPSDKMessage* msg, CMSOutgoing& out);
  int32_t FillGetPeopleCount(VPSDKMessage* msg, CMSOutgoing& out);

  // Reply steps: the answer (0, or 51 for a reply they cannot read), or -1
  // when the step answered (or deliberately left unanswered) itself.
  static int32_t ReadUploadPicture(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadTimePoints(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadLotPoints(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadSchemeList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadSchemeInfo(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadSavedScheme(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadTimeTemplates(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                   const char* body);
  // The list into the body; with the part, the option reply is then handed
  // to the data part, which answers (-1).
  static int32_t ReadAlarmTypes(CMSFamilyRequests* self, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                const char* body);
  static int32_t ReadCustomer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadAreaDocument(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                  const char* body);
  static int32_t ReadSavedArea(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadAreaRights(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadDataBaseType(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                  const char* body);
  static int32_t ReadServersStatus(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                   const char* body);
  static int32_t ReadServerDesc(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadReplyText(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadReplyBlock(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadHolder(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadPicInPicState(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                   const char* body);
  // The walls' running tasks; with the part, the option reply is then
  // handed to the data part, which fills the body and answers (-1).
  static int32_t ReadTvWallRunInfo(CMSFamilyRequests* self, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                   const char* body);
  static int32_t ReadLinkedResource(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                    const char* body);
  static int32_t ReadSmsList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadShareAnswer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                 const char* body);
  static int32_t ReadRawReply(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadToCUAnswer(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadPeopleCount(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // The interrogation rooms' replies (CMSCaseSteps.cpp).
  static int32_t ReadGeneralMessage(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                    const char* body);
  static int32_t ReadLabelReply(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadInterrogationSeq(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                      const char* body);
  static int32_t ReadNoteTemplate(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadCommonSentence(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                    const char* body);
  static int32_t ReadNotifyAll(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadLoginInterrogation(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                        const char* body);
  static int32_t ReadTemplateList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadRecordTag(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadBurnParam(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  static int32_t ReadControlLive(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

  // The played or ended shared address: the push's answer goes out now.
  int32_t AnswerShare(VPSDKMessage* msg);

  // A pushed shared address, kept until it is played and ended.
  struct Share {
    dsl::DRef<cfl::CFLMessage> request;  // the push, which its answer copies its head from
    int32_t session = 0;
    std::string from;
    std::string to;
  };

  CMSDataRequests& m_data;             // the option replies' part
  const CMSMediaRequests& m_media;     // the open live streams' part
  std::map<int32_t, Share> m_shares;   // play id (the push's sequence) -> the push; worker only
};

}  // namespace VPSdk
