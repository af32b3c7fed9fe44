#pragma once
// `VPSDKModule`: the base of every module of the client core. A module owns
// one message queue served by one worker thread (limit 65,536), a timer
// entry, an admission filter and a waiting table of requests it sent to a
// platform server and whose answer it awaits.
//
// How a module plugs in
// ---------------------
// Derive from VPSDKModule, pass your module kind (VPSDKDefs.h) and the
// entity, name the queue with SetName before Start, and override only the
// handlers you need:
//   - DealWithOneRequest: a request (kind 0) of any type but 2 and 3. Return
//     0 when you answer (Reply) or forward it yourself later; any other value
//     answers it at once with that value as retVal.
//   - DealWithSendJson (type 3) / DealWithSendData (type 2): negative answers
//     at once; a sent type-3 request of transfer kind 0 waits in the table
//     under its sequence until OnGeneralJsonPdu finds its reply, and one
//     that a positive result says did not go out is answered that at once.
//   - DealWithOneResponse / DealWithOneNotify: answers to your own requests
//     and notifications; results are not used.
//   - OnTimer: called on the timer manager's thread (not the worker), for
//     timers made with VPSDKEntityImpl::SetTimer.
// To send a request to a server, take a sequence from the entity, send, then
// AddWaitingMsg(sequence, message, operation sent); when a reply comes under
// the sequence, TakeUnpairedWaiting first (a reply of another operation is no
// answer: 51), then TakeWaitingMsg, fill the body and Reply. The table takes its own small lock, so a module
// may also add or take entries from a socket or timer thread.
//
// Waiting entries that never get an answer are purged: once started, every
// module posts itself a clean-up notice every kWaitingPurgePeriodMs, which
// drops the entries older than the waiting time-out (the entity's
// PlatformConfig::waitingTimeoutMs, default 60,000 ms) unanswered.
//
// The table is the one place that knows what waits and on which connection
// (WaitingLink): a connection that closes answers every request that went out
// on it at once with VPSDK_RET_CONNECTION_CLOSED (AnswerClosedLink, or
// PostClosedLink from a module whose replies take a second trip through its
// queue), and a module that stops answers all that waits on it and the
// requests still queued (VPSDK_RET_NOT_SENT: they reached no server). No
// caller waits out its time-out for an answer that can no longer come.
//
// Lifetime: modules are counted (`dsl::DRefObj`); return stacks hold
// references. A derived module stops its queue in its own destructor.
#include <cstdint>
#include <map>
#include <mutex>
#include <typeindex>
#include <vector>

#include "platform/client/core/PlatformConfig.h"
#include "platform/client/core/VPSDKMessage.h"
#include "platform/client/core/WaitingLink.h"
#include "platform/dsl/DMessageQueue.h"
#include "platform/dsl/DNetEngine.h"
#include "platform/dsl/DTimerMgr.h"

namespace cfl {
class CFLMessage;
}

namespace Json {
class Value;
}

namespace VPSdk {

class VPSDKEntityImpl;

// The admission filter: the two alarm-report bodies are refused once the
// owning queue holds 10,000 messages, so an alarm flood cannot starve every
// other message of the queue's 65,536 places. Rules match the body's exact
// class; they are fixed at construction and read without a lock.
class MsgFiltStrategy {
 public:
  static constexpr int32_t kAlarmFloodLimit = 10000;

  MsgFiltStrategy();
  virtual ~MsgFiltStrategy() = default;

  // True to admit the body. Runs on the poster's thread.
  virtual bool Accept(const VPSDKCBMessage* body);
  // The owner's queue length, which the rules compare with their limit.
  virtual int FiltQueueSize() = 0;

 private:
  struct Rule {
    int32_t off;    // the rule applies only while this is 0
    int32_t limit;  // refuse at this many queued messages
  };
  std::map<std::type_index, Rule> m_rules;
};

class VPSDKModule : public dsl::DMessageQueue, public dsl::DTimerHandler, public MsgFiltStrategy {
 public:
  static constexpr int kQueueLimit = 65536;
  static constexpr int64_t kDefaultWaitingTimeoutMs = PlatformConfig::kDefaultWaitingTimeoutMs;
  static constexpr int kWaitingPurgePeriodMs = 10000;

  // entity: not owned; the entity creates its modules and outlives them.
  VPSDKModule(int32_t moduleKind, VPSDKEntityImpl* entity, int32_t moduleId = 0);
  ~VPSDKModule() override;

  // Starts the worker (and the purge timer when the entity has a timer
  // manager). 0 or -1.
  int Start() override;
  void SignalStop() override;
  void Stop() override;

  // What a waiting entry that is no platform request's waits for (another
  // module's answer, an RTSP command's): no platform reply answers it.
  static constexpr int32_t kNoOperation = -1;

  // operation: the CFL operation the request went out as; only the reply
  // the registry pairs with it answers the entry (TakeUnpairedWaiting).
  // link: the connection the request went out on (none: tied to none).
  int32_t AddWaitingMsg(int32_t sequence, VPSDKMessage* message, int32_t operation = kNoOperation,
                        WaitingLink link = {});
  // 0 with *out holding the message (a reference of its own), -1 when absent.
  int32_t TakeWaitingMsg(int32_t sequence, VPSDKMessagePtr* out);
  // The one check a module makes on a platform reply before any reader
  // sees it: a reply answers only the request it belongs to. When the entry
  // under the reply's sequence went out as another operation than the one
  // the reply names answers (cfl::replyOperationOf), the reply is no answer
  // to it: the entry is taken and returned, for the module to answer as a
  // reply that did not read (51; a login step through its machine), and no
  // reader runs. Null otherwise, the entry left for the readers.
  VPSDKMessagePtr TakeUnpairedWaiting(uint32_t sequence, int32_t replyOperation);
  size_t WaitingCount() {
    std::lock_guard<std::mutex> lock(m_waitingMutex);
    return m_waitingTable.size();
  }
  // How many sent requests of that command still wait for their answer.
  size_t WaitingCountOf(int32_t command);

  // The owner's connections numbered up to upTo have closed: every request
  // that went out on one of them and still waits is answered code at once,
  // unless its message also waits under an entry of a live connection (a
  // query asked of several servers, which that one still answers). How many
  // were answered. Any thread.
  size_t AnswerClosedLink(uint64_t owner, uint64_t upTo, int32_t code = VPSDK_RET_CONNECTION_CLOSED);
  // The same, done on the module's worker after the messages already queued:
  // for a module whose replies take a second trip through its own queue
  // (received bytes, then the reassembled reply), so that a reply the
  // connection delivered before it closed is still read as its answer.
  void PostClosedLink(uint64_t owner, uint64_t upTo);
  // Every waiting request is answered code (the module stops, and none of its
  // connections lives on). How many. Any thread.
  size_t AnswerEveryWaiting(int32_t code = VPSDK_RET_CONNECTION_CLOSED);
  // The requests still queued at a stopped module are answered code (none of
  // them reached a server); its other queued messages are let go. How many
  // were answered. Call after Stop.
  size_t AnswerQueuedRequests(int32_t code = VPSDK_RET_NOT_SENT);
  int64_t WaitingTimeoutMs() const { return m_waitingTimeoutMs; }

  // A general JSON platform message (request or response) for this module.
  // body: the separately collected body, or null to use the PDU's own.
  // 0 handled, -1 no waiting request for a reply.
  virtual int32_t OnGeneralJsonPdu(cfl::CFLMessage* pdu, const char* body);
  // The JSON such a message carries, unpacked when packed, bounded by the
  // entity's largest body: ReadTransportJson's result.
  int32_t ReadGeneralJson(cfl::CFLMessage* pdu, const char* body, Json::Value* value) const;

  // Hooks of the entity and the server manager; modules that keep a server
  // session override them.
  virtual void SetNetEngine(dsl::DNetEngine* engine) {}
  virtual void SetServerId(const char* id) {}
  // Stops the module's work and its queue. 0.
  virtual int32_t StopMdl() {
    Stop();
    return 0;
  }

  int GetMessageCount() { return GetQueueSize(); }
  int32_t GetModuleKind() const { return m_moduleKind; }
  int32_t GetModuleId() const { return m_moduleId; }
  VPSDKEntityImpl* GetEntity() const { return m_entity; }

  // MsgFiltStrategy
  int FiltQueueSize() override { return GetQueueSize(); }

  // dsl::DTimerHandler: every timer the module made through the entity
  // leads here, on the timer manager's thread. Does nothing by default.
  void OnTimer(int timerId) override {}

 protected:
  void OnMessage(dsl::DMessage* msg) override;

  virtual int32_t DealWithOneRequest(VPSDKMessage* msg) { return 0; }
  virtual int32_t DealWithOneResponse(VPSDKMessage* msg) { return 0; }
  virtual int32_t DealWithOneNotify(VPSDKMessage* msg) { return 0; }
  virtual int32_t DealWithSendJson(VPSDKMessage* msg) { return -1; }
  // The connection a type-3 request that DealWithSendJson sent went out on,
  // which its waiting entry is tied to (none by default).
  virtual WaitingLink SendJsonLink() { return {}; }
  virtual int32_t DealWithSendData(VPSDKMessage* msg) { return -1; }
  // Called on the worker after a clean-up notice has purged the waiting
  // entries older than timeoutMs: a module whose own work waits on such an
  // entry's answer ends that work here, as the answer will never come.
  virtual void OnWaitingPurged(int64_t timeoutMs) {}

  // Drops the waiting entries created more than timeoutMs before now.
  void PurgeWaiting(int64_t timeoutMs);
  void KillPurgeTimer();

  const int32_t m_moduleId;
  const int32_t m_moduleKind;
  VPSDKEntityImpl* const m_entity;  // not owned; may be null in tests

 private:
  // Posts the clean-up notice to its module; a timer handler of its own, so a
  // derived module's OnTimer never has to pass purge ticks on.
  class PurgeTicker : public dsl::DTimerHandler {
   public:
    explicit PurgeTicker(VPSDKModule* owner) : m_owner(owner) {}
    void OnTimer(int timerId) override;

   private:
    VPSDKModule* const m_owner;  // the module that holds this ticker
  };

  // Answers the entries taken out of the table (outside the lock).
  size_t AnswerTaken(std::vector<VPSDKMessagePtr>& taken, int32_t code);

  // A sent request's entry: its message, the operation it went out as and
  // the connection it went out on.
  struct Waiting {
    VPSDKMessagePtr message;
    int32_t operation = kNoOperation;
    WaitingLink link;
  };
  std::mutex m_waitingMutex;  // guards m_waitingTable
  std::map<int32_t, Waiting> m_waitingTable;
  PurgeTicker m_purgeTicker{this};
  // A module may be stopped from two threads at once (its entity's teardown
  // and the worker of the module it depends on): the timer id is taken and
  // cleared under this lock, so the timer is killed once.
  std::mutex m_purgeMutex;
  int m_purgeTimer = -1;  // in the entity's timer manager, -1 when none; under m_purgeMutex
  const int64_t m_waitingTimeoutMs;
};

using VPSDKModulePtr = dsl::DRef<VPSDKModule>;

// The one rule for the accepted reply a request waits for, whatever its
// family and whether its body is read at once (by its class's decoder) or
// later (a JSON document, a device-management JSON command, a form or
// record list read by the module): a body that does not read, or lacks what
// its reader needs, answers the request at once with VPSDK_RET_BAD_REPLY,
// never success and never silence until the waiting time-out. Every
// session's reply roads answer through these.
void AnswerUnreadReply(VPSDKMessage* waiting);
// Answers the request from its reply's reading: 0 when the body read, as
// AnswerUnreadReply when it did not.
void AnswerReadReply(VPSDKMessage* waiting, bool read);

}  // namespace VPSdk
