#pragma once
// `CMSClientMdl`: the client's module for the platform's central management
// server (CMS): one queue with one worker thread ("cmsClient_0"). It keeps
// the documented entry points and its three routing tables (message type to
// handler, pushed CFL request to handler, CFL reply to handler) and hands
// each message to the part that serves it:
//   - CMSSession: the TCP session (connect, send and wait, heartbeat);
//   - CMSLoginDriver with its LoginMachine: login, logout, reconnection;
//   - CMSServerLists: the server lists and what the core reads of them;
//   - CMSTreeLoader: the organisation and device trees;
//   - CMSPushTranslator, CMSDocumentTranslator: what the CMS pushes;
//   - CMSPlatformRequests: platform status, JSON, sleep, time sync;
//   - CMSMediaRequests: live streams, stream URLs, video lock and recording;
//   - CMSFileReplies: the file, data-file and e-map replies other requests use;
//   - CMSDeviceQueries: the decoders' status, information and restart;
//   - CMSInformationQuery: groups by type, read from fixed-size records;
//   - CMSDataRequests: stored files, rights, leaders, shared videos, FTP
//     pictures and the other small services, and every option reply;
//   - CMSFamilyRequests: the requests of the further families (alarm schemes
//     and types, timed presets, customers, shared RTSP addresses ...).
// A new family of requests is one more part with its rows in the tables.
//
// Ownership: the SDK entity makes one with its maker (RegisterCMSClientModule)
// and holds it for its whole life; the module keeps a plain pointer to the
// entity, which outlives it, and owns its parts. Threads: every handler runs
// on the worker; the session's engine events and the timers only post
// messages; the direct calls (ICMSClient, GetServerIp, GetMgwIp, GetMgwPort)
// run on the callers' threads and read what the parts keep under their locks.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSDeviceQueries.h"
#include "platform/client/cms/CMSDocumentTranslator.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSInformationQuery.h"
#include "platform/client/cms/CMSLoginDriver.h"
#include "platform/client/cms/CMSMediaRequests.h"
#include "platform/client/cms/CMSPlaybackRequests.h"
#include "platform/client/cms/CMSRecordRequests.h"
#include "platform/client/cms/CMSUserRequests.h"
#include "platform/client/cms/CMSPlatformRequests.h"
#include "platform/client/cms/CMSPtzRequests.h"
#include "platform/client/cms/CMSPushTranslator.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSTreeLoader.h"
#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/VPSDKModule.h"

namespace VPSdk {

// Installs the CMS module's maker and the tree maker, and registers the live
// CFL classes. Call once before creating entities.
void RegisterCMSClientModule();

class CMSClientMdl : public VPSDKModule, public ICMSClient, private CMSSession::Receiver {
 public:
  static constexpr int kReconnectPeriodMs = CMSLoginDriver::kReconnectPeriodMs;
  static constexpr const char* kQueueName = "cmsClient";
  // How long a stop waits for the stream stops posted before it to be
  // sent and answered (real time), and its step.
  static constexpr int64_t kStopFlushMs = 2000;
  static constexpr int kStopFlushStepMs = 2;
  static constexpr int32_t kTreeLoadFailed = CMSTreeLoader::kTreeLoadFailed;
  static constexpr int32_t kOrgTreeType = CMSTreeLoader::kOrgTreeType;

  explicit CMSClientMdl(VPSDKEntityImpl* entity);
  ~CMSClientMdl() override;

  // The request types the module sends, each to its operation: its parts'
  // own requests, the family table's and the data table's.
  static std::vector<int32_t> ServedRequestTypes();

  // VPSDKModule
  void SetNetEngine(dsl::DNetEngine* engine) override { m_session.SetNetEngine(engine); }
  int32_t StopMdl() override;
  void Stop() override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override { return m_session.DealWithSendJson(msg); }
  WaitingLink SendJsonLink() override { return m_session.Link(); }
  int32_t DealWithSendData(VPSDKMessage* msg) override { return m_session.DealWithSendData(msg); }

  // ICMSClient
  bool IsLoggedIn() override { return m_session.LoggedIn(); }
  void GetLocalAddress(char* buffer, int32_t size) override { m_session.CopyLocalAddress(buffer, size); }
  void GetCallNumber(char* buffer, int32_t size) override { m_session.CopyCallNumber(buffer, size); }
  void TakeServerAddresses(std::list<std::string>& list) override { m_lists.TakeServerAddresses(list); }
  void DisableAdsServerList() override { m_lists.DisableAdsServerList(); }
  void EnableDmsServerList() override { m_lists.EnableDmsServerList(); }

  // Direct calls of other modules.
  int32_t GetServerIp(char* buffer, int32_t length);
  int32_t GetMgwIp(char* buffer, int32_t length) { return m_lists.GetMgwIp(buffer, length); }
  int32_t GetMgwPort() { return m_lists.GetMgwPort(); }

  // The JSON answer to an FTP picture query (worker).
  int32_t OnFtpPictureReply(const Json::Value& doc, cfl::CFLMessage* message) {
    return m_data.OnQueryFtpPicResponse(doc, message);
  }


  // Observers (tests and diagnostics).
  bool IsConnected() { return m_session.Connected(); }
  LoginState GetLoginState() const { return m_login.State(); }
  int32_t GetHeartbeatPeriodMs() const { return m_session.HeartbeatPeriodMs(); }
  bool ReconnectTimerRunning() const { return m_login.ReconnectTimerRunning(); }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneResponse(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  void OnWaitingPurged(int64_t timeoutMs) override;

 private:
  // Lets the stream stops posted before a stop go out and be answered.
  void FlushStreamStops();
  // CMSSession::Receiver: every reassembled CFL message (worker).
  void OnCflMessage(cfl::CFLMessage* message, const char* body) override;
  // A reply its class refused: its request hears 51 (a refusal status its
  // mapped code), never silence until its time-out; a login step keeps
  // waiting for the login machine's own time-out.
  void OnUnreadableReply(uint32_t sequence, int32_t status, int32_t operation) override;
  // The request under a reply's sequence when the reply names another
  // operation than the one it went out as: taken, and answered as a reply
  // that did not read (51); a login step through the login's machine, a
  // logout as the user's leaving. False when the reply is its request's own
  // (or nothing waits): the readers go on.
  bool AnswerUnpairedReply(uint32_t sequence, int32_t operation, int32_t status);
  // The routing table of pushed requests, by operation.
  void OnPushedRequest(cfl::CFLMessage* request, const char* body);
  // The routing table of replies (status 2xx), by operation.
  void OnReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // A reply outside 200..299 answers its request by the status mapping.
  void AnswerRefusal(cfl::CFLMessage* reply, VPSDKMessage* waiting);

  // The parts, in the order they are made (each uses those above it).
  CMSSession m_session;
  CMSContext m_context;
  CMSServerLists m_lists;
  CMSTreeLoader m_trees;
  CMSLoginDriver m_login;
  CMSPushTranslator m_pushes;
  CMSDocumentTranslator m_documents;
  CMSPlatformRequests m_platform;
  CMSMediaRequests m_media;
  CMSFileReplies m_files;
  CMSDeviceQueries m_devices;
  CMSInformationQuery m_information;
  CMSPlaybackRequests m_playback;
  CMSPtzRequests m_ptz;
  CMSRecordRequests m_records;
  CMSUserRequests m_user;
  CMSDataRequests m_data;
  CMSFamilyRequests m_family;
};

}  // namespace VPSdk
