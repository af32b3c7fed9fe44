#pragma once
// `CMSClientMdl`: the client's module for the platform's central management
// server (CMS). It is at once the one TCP session to the CMS (CFL framing,
// reassembly, heartbeat) and a client-core module with one queue and one
// worker thread ("cmsClient_0"): numbered messages from the facades become CFL
// requests, wait under their CFL sequence, and are answered from the replies.
// It logs in with the two-step digest (LoginMachine), keeps the heartbeat,
// reconnects every 10 s after a lost connection, loads the server lists and
// the organisation and device trees, and turns what the CMS pushes into
// notices for the callback module.
//
// Ownership: the SDK entity makes one with its maker (RegisterCMSClientModule)
// and holds it for its whole life; the module keeps a plain pointer to the
// entity, which outlives it. Threads: everything runs on the worker, except
// OnRecvData and DealWithNetClose (socket engine threads) and OnTimer (timer
// thread), which only post messages, and the direct calls of ICMSClient and
// GetServerIp/GetMgwIp/GetMgwPort, which read state under m_directMutex.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "platform/client/cms/CMSLogin.h"
#include "platform/client/cms/CMSTree.h"
#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DMutex.h"

namespace cfl {
class CFLMessage;
class CFLMessageRequest;
class CFLCUMessageRequest;
class OptionCommand;
}  // namespace cfl

namespace VPSdk {

class LoginMsg;

// Installs the CMS module's maker and the tree maker, and registers the live
// CFL classes. Call once before creating entities.
void RegisterCMSClientModule();

class CMSClientMdl : public ServerSession, public VPSDKModule, public ICMSClient {
 public:
  static constexpr int kReconnectPeriodMs = 10000;
  static constexpr const char* kQueueName = "cmsClient";
  static constexpr int32_t kTreeLoadFailed = 6;
  static constexpr int32_t kOrgTreeType = 13;

  explicit CMSClientMdl(VPSDKEntityImpl* entity);
  ~CMSClientMdl() override;

  // VPSDKModule
  void SetNetEngine(dsl::DNetEngine* engine) override { ServerSession::SetNetEngine(engine); }
  int32_t StopMdl() override;
  void Stop() override;
  void OnTimer(int timerId) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override { return ServerSession::DealWithSendJson(msg); }
  int32_t DealWithSendData(VPSDKMessage* msg) override { return ServerSession::DealWithSendData(msg); }

  // ServerSession: engine and reassembler events
  int32_t OnRecvData(const char* data, int32_t length) override;
  int32_t DealWithNetClose(int64_t socketId, int32_t error) override;
  int onMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message) override;
  int onLargeMessage(int32_t connectionId, int32_t subId, cfl::CFLMessage* message, const char* body) override;

  // ICMSClient
  bool IsLoggedIn() override { return m_loggedIn.load(); }
  void GetLocalAddress(char* buffer, int32_t size) override;
  void GetCallNumber(char* buffer, int32_t size) override;
  void TakeServerAddresses(std::list<std::string>& list) override;
  void DisableAdsServerList() override;
  void EnableDmsServerList() override;

  // Direct calls of other modules.
  int32_t GetServerIp(char* buffer, int32_t length);
  int32_t GetMgwIp(char* buffer, int32_t length);
  int32_t GetMgwPort();

  // Observers (tests and diagnostics; worker-owned values read racily).
  LoginState GetLoginState() const { return m_login.state(); }
  int32_t GetHeartbeatPeriodMs() const { return m_heartbeatPeriodMs.load(); }
  bool ReconnectTimerRunning() const { return m_reconnectRunning.load(); }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneResponse(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;

 private:
  // Login (CMSClientMdl_Login.cpp)
  int32_t HandlePreLogin(VPSDKMessage* msg);
  int32_t HandleLogin(VPSDKMessage* msg);
  int32_t HandleLoginWithEncryption(VPSDKMessage* msg);
  int32_t SendLoginStep(VPSDKMessage* msg, LoginStep step);
  int32_t HandleLogout(VPSDKMessage* msg);
  void OnLoginReply(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  void OnLoginResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  void ResetLoginState();
  void DropPendingLogins();
  void StoreCredentials(const LoginMsg& body, bool takeLoginType);
  void StartHeartbeat(int32_t periodMs);
  void PostReconnectLogin(int32_t type);

  // Connection loss and server lists (CMSClientMdl_Servers.cpp)
  int32_t HandleNetClose();
  int32_t HandleGetServerList(VPSDKMessage* msg);
  int32_t HandleGetServerInfo(VPSDKMessage* msg);
  int32_t HandleQueryDevServer(VPSDKMessage* msg);
  void OnGetDevDmsResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void OnGetServerListResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void RequestServerLists(const std::vector<int32_t>& types);
  VPSDKModule* ConsumerOfServerType(int32_t type) const;
  bool PcsAddressReachable(const std::string& host, int32_t port);
  void StopDependentModules();
  void StartDependentModules();

  // Trees (CMSClientMdl_Tree.cpp)
  int32_t HandleGetGroup(VPSDKMessage* msg);
  int32_t HandleOrgChange(VPSDKMessage* msg);
  int32_t RequestOrgTree(const char* coding, int32_t depth, VPSDKMessage* msg);
  int32_t RequestDeviceTrees(bool listFlag, VPSDKMessage* msg);
  void OnGetTreeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  void ClearLoginTrees();

  // Pushed requests and notices (CMSClientMdl_Push.cpp)
  void OnPushedRequest(cfl::CFLMessage* request, const char* body);
  int32_t OnMessageRequest(cfl::CFLCUMessageRequest* request);
  int32_t OnOrgChangeNotice(cfl::CFLCUMessageRequest* request, int32_t code);
  void OnServRegisterNotify(cfl::CFLCUMessageRequest* request);
  void RequestUserOrgInfo(cfl::CFLCUMessageRequest* request, int32_t code);
  int32_t OnChannelRightNotify(const char* xml, int32_t length);
  int32_t OnSyncTimeRequest(cfl::CFLMessage* request, const char* body);
  int32_t HandleSyncTimeToCms(VPSDKMessage* msg);
  int32_t SendSyncTimeStep(VPSDKMessage* msg, int32_t step);
  void OnSyncTimeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  int32_t HandleSleep(VPSDKMessage* msg, int32_t subType);
  int32_t OnJsonTransportMessage(cfl::CFLMessage* message, const char* body);
  int32_t OnStreamException(cfl::CFLCUMessageRequest* request, int32_t code);
  int32_t NotifyLinkResource(cfl::CFLCUMessageRequest* request, int32_t kind);
  int32_t NotifyCmsAlarm(cfl::CFLCUMessageRequest* request, int32_t code);
  int32_t OnFunShareVideo(cfl::CFLMessage* request, const char* body);

  // Pushed option commands (CMSClientMdl_Option.cpp)
  int32_t OnOptionRequest(cfl::CFLMessage* request, const char* body);
  int32_t NotifySocietyAlarm(const cfl::OptionCommand& command);

  // JSON requests and platform status (CMSClientMdl_Json.cpp)
  int32_t HandleQueryPlatformFlow(VPSDKMessage* msg);
  int32_t HandleSetPoliceStatus(VPSDKMessage* msg);
  int32_t HandleGeneralJsonSendToCms(VPSDKMessage* msg);
  void OnQueryPlatformFlowResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);
  // A request of an operation this client has no message class for: the
  // registry's stand-in class, with the given body.
  int32_t SendRawAndWait(const char* operation, const std::string& body, VPSDKMessage* msg, uint32_t seq,
                         bool withAddress);
  int32_t PostNotice(VPSDKMessage* msg, bool withSequence);

  // CFL dispatch (CMSClientMdl.cpp)
  void Dispatch(cfl::CFLMessage* message, const char* body);
  void AnswerRefusal(cfl::CFLMessage* reply, VPSDKMessage* waiting);
  // Sends a request, keeping msg waiting under seq on success; the send's code otherwise.
  int32_t SendAndWait(dsl::DRef<cfl::CFLMessageRequest> request, VPSDKMessage* msg, uint32_t seq, bool withAddress);
  int32_t SendBodyAndWait(dsl::DRef<cfl::CFLMessageRequest> request, const std::string& body, VPSDKMessage* msg,
                          uint32_t seq);
  uint32_t NextSequence();
  void DropAllWaiting();
  // Connects (see ServerSession::ConnectServer) and remembers the socket.
  int32_t Connect(const char* address, int32_t port);
  // Closes the connection without a close notice.
  void Disconnect();

  // Login state (worker).
  LoginMachine m_login;
  LoginCredentials m_credentials;       // never logged
  uint32_t m_loginSeq = 0;
  std::atomic<bool> m_loggedIn{false};
  bool m_postTreeListsRequested = false;
  std::string m_localAddressList;       // adapters joined with ","; empty on this platform

  // Timers: the heartbeat timer id is the session's m_hbTimer.
  std::atomic<int32_t> m_heartbeatTimer{-1};  // mirrored into the session's m_hbTimer
  std::atomic<int32_t> m_reconnectTimer{-1};
  std::atomic<bool> m_reconnectRunning{false};
  std::atomic<int32_t> m_heartbeatPeriodMs{0};
  // The socket of the connection this module opened, -1 once its close was
  // reported or the module closed it itself: one close notice per connection.
  std::atomic<int64_t> m_activeSocket{-1};

  std::vector<int32_t> m_postLoginTypes{16, 12, 11, 28};
  std::vector<int32_t> m_postTreeTypes{4, 16};

  // Time synchronisation (worker): seconds of the server and of this client
  // at steps 1 and 3.
  bool m_syncAllowed = false;
  int64_t m_syncT1s = 0;
  int64_t m_syncT1l = 0;

  // Tree loading (worker).
  TreeUnpacker m_unpacker;

  // What the direct calls read (guarded by m_directMutex).
  dsl::DMutex m_directMutex;
  std::string m_callNumber;
  std::string m_mgwAddr;
  int32_t m_mgwPort = 0;
  std::map<std::string, int32_t> m_serverAddressSet;
  struct LastServer {
    int32_t type = 0;
    std::string addr;
    int32_t port = 0;
  };
  std::map<int32_t, LastServer> m_lastServerOfType;
};

}  // namespace VPSdk
