#pragma once
// `ServerMgrMdl`: routes every device-scoped request to the client module of
// the platform server that serves the device (DMS, ADS or PES). It makes
// those modules from the server lists the CMS module fetches after login
// (through the module makers of VPSDKEntity.h), learns which server serves a
// device by asking the CMS module (VPSDK_CMD_QUERY_DEV_SERVER) and parks the
// requests of a device until the answer comes. Forwarded requests carry the
// callback module as sender with a cleared return stack, so the serving
// module's answer goes straight to the callback module.
//
// Server-list addresses that are not plain host text (CR, LF, blanks, URL
// syntax) are dropped before they reach a module. The requests asked of every
// DMS module (241, 244) reach each as a copy of their own that carries the
// caller's return route, so each module's answer comes back. A subscription
// or a cancellation of alarms (460, 463) reaches every alarm module as a copy
// that names its server and comes back here: the request is answered once,
// with every server's answer (the client interface reads what stands where).
//
// A device-server query that the CMS module refuses or does not answer
// within kDevServerQueryTimeoutMs fails its parked requests (19 for a DMS
// device, 53 otherwise) instead of parking them forever; a later request
// for the device starts a new query.
//
// Threads: the handlers run on the module's worker; m_waitingMutex guards
// the parked lists because StopMdlMgr may run on another thread (after it
// stopped the queue), and m_modulesMutex the device-management and alarm
// module tables against their observers. The other tables belong to the
// worker while it runs.
// Start and StopMdlMgr may be called from two threads at once (the CMS
// module's worker when the connection drops, the entity's owner when it
// ends): m_lifeMutex makes them take turns.
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKModule.h"
#include "platform/dsl/DMutex.h"
#include "platform/dsl/DNetEngine.h"

namespace VPSdk {

class GetServerListMsg;
struct ServerAddress;
struct AlarmServerAnswer;

class ServerMgrMdl : public VPSDKModule {
 public:
  static constexpr int64_t kDevServerQueryTimeoutMs = 30000;
  static constexpr int kQueryCheckPeriodMs = 5000;

  explicit ServerMgrMdl(VPSDKEntityImpl* entity);
  ~ServerMgrMdl() override;

  // Stops the queue and every module it made, and forgets every table; every
  // request that waits on one of them hears at once: those the modules sent
  // from their waiting tables (the connection closed), those parked here or
  // still queued (not sent), and the fan-outs, with the answers that came.
  // Always 0.
  int32_t StopMdlMgr();

  void SetNetEngine(dsl::DNetEngine* engine) override { m_netEngine = engine; }
  // Written by the CMS module at each login answer (its worker thread).
  void SetUser(int32_t userId, const std::string& userName);

  int Start() override;

  // Observers for tests and diagnostics (worker-owned state: read them only
  // while the queue is idle).
  size_t DmsModuleCount() const { return m_DMSClientMdlMap.size(); }
  size_t AdsModuleCount() const { return m_ADSClientMdlMap.size(); }
  size_t PesModuleCount() const { return m_PESClientMdlMap.size(); }
  size_t ParkedCount(const std::string& id);
  // The device-management and alarm modules made from the current login's
  // server lists (any thread; empty once stopped).
  std::vector<VPSDKModulePtr> DmsModules();
  std::vector<VPSDKModulePtr> AdsModules();
  bool KnowsDevice(const std::string& deviceId) const { return m_devServerMap.count(deviceId) != 0; }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override;
  int32_t DealWithOneResponse(VPSDKMessage* msg) override;
  int32_t DealWithOneNotify(VPSDKMessage* msg) override;
  int32_t DealWithSendJson(VPSDKMessage* msg) override;
  int32_t DealWithSendData(VPSDKMessage* msg) override;

 private:
  // The id, device and server fields of a routed body (null when the body's
  // family has none).
  struct RouteFields {
    char* cameraId = nullptr;
    int cameraSize = 0;
    char* deviceId = nullptr;
    int deviceSize = 0;
    char* serverId = nullptr;
    int serverSize = 0;
  };
  static RouteFields FieldsOf(VPSDKCBMessage* body);
  static bool IsDmsRow(int32_t type);

  enum class Target { Dms, Pes };
  // The device-scoped route of the routing table's rows.
  int32_t RouteByDevice(VPSDKMessage* msg, const std::string& id, const std::string& deviceId, Target target);
  std::string DeviceOfCamera(const std::string& cameraId, bool dmsSwitchApplies);
  void Forward(VPSDKMessage* msg, VPSDKModule* module);
  void Notify(VPSDKMessage* msg, VPSDKModule* module);
  // Answers a request that took the callback module as its sender with a
  // cleared stack (a forwarded or parked one) straight to that module.
  void AnswerHere(VPSDKMessage* msg, int32_t code);
  void AnswerAllThatWaits();

  // routeDevice: the device id the route resolved (filed with the answer).
  int32_t QueryDevServer(const std::string& id, VPSDKMessage* request, const std::string& routeDevice);
  // A new message of msg's type with the fields of its ServerBaseMsg body.
  static VPSDKMessagePtr CopyServerBaseRequest(VPSDKMessage* msg);
  // Hands a copy of a request to every DMS module (241, 244), each answering
  // it here: 0, or the refusal when there is none. The caller hears the first
  // copy that a module answered 0, or, once every copy has failed, one
  // failure (see OnDmsCopyAnswered).
  int32_t ToEveryDms(VPSDKMessage* msg);
  int32_t OnDmsCopyAnswered(VPSDKMessage* copy);
  // A subscription or a cancellation (460, 463) to every alarm module, or to
  // the one its body names (a login's restore), each copy answered here: each
  // server's answer goes on at once as a notice of the request's type and
  // sequence, and the request is answered once with every answer so far,
  // when every server answered or, a subscription, when one took it.
  struct AlarmFanOut {
    VPSDKMessagePtr request;  // answered once (at the first acceptance, or when every server answered)
    std::map<std::string, std::optional<int32_t>> answers;  // by server id; empty while its copy is out
    bool answered = false;  // the request was answered
    int64_t sentAtMs = 0;
  };
  void TellAlarmAnswers(AlarmFanOut& fan, const std::vector<AlarmServerAnswer>& fresh, bool answer);
  int32_t ToAlarmServers(VPSDKMessage* msg);
  int32_t OnAlarmCopyAnswered(VPSDKMessage* copy);
  static bool AllAnswered(const AlarmFanOut& fan);
  void FinishAlarmFanOut(std::map<int32_t, AlarmFanOut>::iterator it, int32_t missing);
  void ForgetSilentAlarmFanOuts();
  VPSDKModulePtr GetDmsMdlByDevice(const std::string& deviceId, std::string* serverId);
  VPSDKModulePtr GetPesMdlByDevice(const std::string& deviceId);
  VPSDKModulePtr GetDmsMdlByServer(const std::string& serverId);
  VPSDKModulePtr FirstAdsMdl();
  bool AddDevWaitingMsg(const std::string& id, VPSDKMessage* msg);
  void SendDevWaitingMsgs(const std::string& id, VPSDKModule* module, const std::string& serverId);
  void FailDevWaitingMsgs(const std::string& id, int32_t code);
  int32_t CreateDmsMdls(GetServerListMsg* answer);
  int32_t CreateAdsMdls(GetServerListMsg* answer);
  int32_t CreatePesMdls(GetServerListMsg* answer);
  int32_t NotifyServerChange(VPSDKModule* module, const std::string& serverId, const std::list<ServerAddress>& addresses,
                             int32_t serverType);
  // Fails the parked lists whose query has waited too long.
  void ExpireDevQueries();

  // Ticks the expiry check onto the worker (a timer handler of its own).
  class QueryTicker : public dsl::DTimerHandler {
   public:
    explicit QueryTicker(ServerMgrMdl* owner) : m_owner(owner) {}
    void OnTimer(int timerId) override;

   private:
    ServerMgrMdl* const m_owner;  // the module that holds this ticker
  };

  struct ParkedList {
    std::list<VPSDKMessagePtr> messages;  // arrival order
    int64_t queriedAtMs = 0;              // when the device-server query went out
    int32_t serverType = 4;               // the query's server type (decides the failure code)
  };

  std::map<std::string, uint32_t> m_serverDmsMap;
  std::map<std::string, std::string> m_devServerMap;
  dsl::DMutex m_waitingMutex;
  std::map<std::string, ParkedList> m_waitingDevMsgMap;
  // Written by the worker and StopMdlMgr under m_modulesMutex, which the
  // worker's own reads need not take.
  dsl::DMutex m_modulesMutex;
  std::map<uint32_t, VPSDKModulePtr> m_DMSClientMdlMap;
  // A request handed to every DMS module, by its sequence (worker only).
  struct DmsFanOut {
    VPSDKMessagePtr request;  // answered once, then dropped from the map
    size_t pending = 0;       // copies not answered yet
    int32_t failure = VPSDK_RET_UNKNOWN_TYPE;
    int64_t sentAtMs = 0;     // a fan-out older than kDevServerQueryTimeoutMs is forgotten
  };
  std::map<int32_t, DmsFanOut> m_dmsFanOuts;
  // The subscriptions and cancellations handed to the alarm servers, by
  // sequence (worker only; StopMdlMgr's once the worker has ended).
  std::map<int32_t, AlarmFanOut> m_alarmFanOuts;
  std::map<std::string, VPSDKModulePtr> m_ADSClientMdlMap;
  std::map<std::string, VPSDKModulePtr> m_PESClientMdlMap;
  std::string m_userName;
  int32_t m_userId = 0;
  dsl::DNetEngine* m_netEngine = nullptr;  // the entity's; outlives the manager
  int32_t m_serversPerDms = 1;
  QueryTicker m_queryTicker{this};
  dsl::DMutex m_lifeMutex;  // taken by Start and StopMdlMgr, never by a handler
  int m_queryTimer = -1;    // guarded by m_lifeMutex
};

}  // namespace VPSdk
