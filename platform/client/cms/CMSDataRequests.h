#pragma once
// `CMSDataRequests`: the small services of the central management server
// that the general facade offers: stored client files, calibration files,
// menu and function rights, authority and system-time questions, leaders,
// shared videos, operation logs, FTP pictures, the SPM configuration, patrol
// reports, uploaded-file records and people counts. Each message type is one
// row of a table (the operation it sends, whether the start line names the
// server, the step that fills the request from the body); the replies that
// do more than answer 0 have their own steps here, and `OnOptionResponse`
// serves every reply of the option command ("cuOption"), which several
// request families share.
//
// Safety: the function-right question carries the caller's password in clear,
// as the server wants it: never logged, and the request's copy is wiped once
// sent.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context and the parts it uses (login driver, tree loader, record requests,
// file replies), all made before it and outliving it. Threads: the module's
// worker only; it keeps no state.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/client/cms/CMSContext.h"

namespace Json {
class Value;
}

namespace VPSdk {

struct CMSOutgoing;
class CMSLoginDriver;
class CMSTreeLoader;
class CMSRecordRequests;
class CMSFileReplies;
class QueryRespFtpPicMsg;
class TvWallProjRunInfoMsg;

// The option command that asks for the task each TV wall runs.
inline constexpr const char* kTvWallRunInfoCommand = "GetTVWallRunInfo";

// A leader entry "<id>:<name>": the decimal id before the first ":" and the
// rest as name; an entry without ":" gives 0 and "". False for an id that is
// no number (PeerNumber.h).
bool SplitLeaderEntry(const std::string& entry, int32_t* id, std::string* name);

// Writes the pictures of a "DevInfoList" into the reply area (records of the
// callback's layout, then their count): at most kMaxFtpPictures, in order.
// Returns the number of records written (none for a null list, the
// platform's empty one), or -1 (nothing written) for a value that is no list
// or a channel number that does not read.
int32_t FillFtpPictures(const Json::Value& list, QueryRespFtpPicMsg& body);

// Reads the walls' running tasks of a "GetTVWallRunInfo" reply into the body
// and gives the caller's answer. The reply's "nCount" is the peer's word: a
// count beyond the records the reply carries (each with at least one of
// "nWallID<i>", "strProjName<i>", "strTaskID<i>") is refused as a bad reply
// before anything is sized by it; a count of 0 or less is an empty list,
// answered 0 like a reply without a count.
int32_t FillTvWallRunRecords(const cfl::OptionCommand& command, TvWallProjRunInfoMsg& body);

class CMSDataRequests : private CMSPart {
 public:
  static constexpr int32_t kConfigKindRefused = 31;  // a configuration kind other than 0
  static constexpr int32_t kMaxFtpPictures = 256;    // records one picture reply holds
  static constexpr int32_t kPeopleNumCode = 586;     // the people-count function message
  static constexpr const char* kFtpPictureReply = "userCMS.QueryPicResponse";

  // Every reference: a part of the same module, made before this one.
  CMSDataRequests(const CMSContext& context, CMSLoginDriver& login, CMSTreeLoader& trees, CMSRecordRequests& records,
                  CMSFileReplies& files)
      : CMSPart(context), m_login(login), m_trees(trees), m_records(records), m_files(files) {}

  // ---- Requests (worker) ----
  // True when the message's type is a row of the family; *rc is then the
  // handler's result (0 sent and waiting, else the immediate answer).
  bool Handle(VPSDKMessage* msg, int32_t* rc);
  // Every type Handle takes, in table order.
  static std::vector<int32_t> ServedTypes();

  // ---- Replies (worker) ----
  // A reply (status 2xx) that belongs to a member of the family: true when
  // it was handled here.
  bool OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // Every option-command reply, chosen by its command name.
  void OnOptionResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // The JSON answer to an FTP picture query: the records go to the callback
  // module as a notice under the query's sequence. 0, or -1 when no query
  // waits under the message's sequence.
  int32_t OnQueryFtpPicResponse(const Json::Value& doc, cfl::CFLMessage* message);

 private:
  struct Row;
  using Outgoing = CMSOutgoing;
  using Fill = int32_t (CMSDataRequests::*)(VPSDKMessage* msg, Outgoing& out);

  // The family's rows (the device list aside).
  static std::span<const Row> Rows();
  int32_t Send(VPSDKMessage* msg, const Row& row);

  // Request steps: fill out from the body; a non-zero return answers the
  // message at once and sends nothing.
  int32_t FillGetOwnerFile(VPSDKMessage* msg, Outgoing& out);
  int32_t FillSaveOwnerFile(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetConfigInfo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillSaveOptLog(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetMenuRight(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetFunRight(VPSDKMessage* msg, Outgoing& out);
  int32_t FillLoadMCaliInfo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillSaveMCaliInfo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillUserOrgInfo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillShareVideo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillAskUserAuthority(VPSDKMessage* msg, Outgoing& out);
  int32_t FillAskSystemTime(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetLeaders(VPSDKMessage* msg, Outgoing& out);
  int32_t FillDirSearch(VPSDKMessage* msg, Outgoing& out);
  int32_t FillQueryFtpPic(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetSpmConfig(VPSDKMessage* msg, Outgoing& out);
  int32_t FillSaveRoutingFile(VPSDKMessage* msg, Outgoing& out);
  int32_t FillSaveUploadFileInfo(VPSDKMessage* msg, Outgoing& out);
  int32_t FillReportPeopleNum(VPSDKMessage* msg, Outgoing& out);
  int32_t FillGetEmapCarIconType(VPSDKMessage* msg, Outgoing& out);

  // Reply steps.
  void OnGetMenuRightResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnGetFunRightResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnGetAuthorityResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnGetLeadersInfoResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnReportPeopleNumResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting);

  CMSLoginDriver& m_login;        // the login's user name
  CMSTreeLoader& m_trees;         // the organisation-tree request
  CMSRecordRequests& m_records;   // the first-record option reply
  CMSFileReplies& m_files;        // the calibration file's reply
};

}  // namespace VPSdk
