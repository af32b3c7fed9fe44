/*
 * Runs a module's worker: OnMessage sorts queued messages by kind and hands them to the derived
 * module's handlers, while a table keyed by sequence keeps sent requests until a reply, a closed
 * connection, a stop or a purge takes them. Whoever removes an entry under the table's mutex is
 * the one to answer it, and replies go out after that mutex is released. The purge timer never
 * touches the table; it posts a clean-up notice, so purging runs on the worker in queue order.
 * That timer starts only once the queue runs and is killed before the queue stops.
 */
#include "platform/client/core/VPSDKModule.h"

#include <algorithm>
#include <atomic>
#include <typeinfo>
#include <utility>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerSession.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace VPSdk {

// ---- Admission filter -----------------------------------------------------

MsgFiltStrategy::MsgFiltStrategy() {
  m_rules.emplace(std::type_index(typeid(ADSReportAlarmMsg)), Rule{0, kAlarmFloodLimit});
  m_rules.emplace(std::type_index(typeid(ADSPeccancyAlarmMsg)), Rule{0, kAlarmFloodLimit});
}

bool MsgFiltStrategy::Accept(const VPSDKCBMessage* body) {
  if (body == nullptr) return true;
  auto it = m_rules.find(std::type_index(typeid(*body)));
  if (it == m_rules.end() || it->second.off != 0) return true;
  // With 9,999 messages queued an alarm is admitted, with 10,000 it is refused. The length is read
  // before the post and not held, so posters on several threads can pass together and go slightly
  // over.
  return FiltQueueSize() < it->second.limit;
}

// ---- Module ---------------------------------------------------------------

uint64_t NewLinkOwner() {
  static std::atomic<uint64_t> last{0};
  // The first owner is 1, which leaves 0 to mean a link tied to no connection.
  return ++last;
}

namespace {

// Read once, at construction; no entity, or a value of zero or less, gives the default.
int64_t WaitingTimeoutOf(const VPSDKEntityImpl* entity) {
  const int64_t v = entity ? entity->GetPlatformConfig().waitingTimeoutMs : 0;
  return v > 0 ? v : VPSDKModule::kDefaultWaitingTimeoutMs;
}

}  // namespace

VPSDKModule::VPSDKModule(int32_t moduleKind, VPSDKEntityImpl* entity, int32_t moduleId)
    : dsl::DMessageQueue(kQueueLimit, 1),
      m_moduleId(moduleId),
      m_moduleKind(moduleKind),
      m_entity(entity),
      m_waitingTimeoutMs(WaitingTimeoutOf(entity)) {}

// The derived part is already gone when this runs, so a worker still running could no longer reach
// its handlers; hence the rule that a derived destructor stops the queue itself.
VPSDKModule::~VPSDKModule() {
  KillPurgeTimer();
  dsl::DMessageQueue::Stop();
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  m_waitingTable.clear();  // released unanswered
}

// The purge timer lives only while the queue runs, so a stopped module no
// longer needs its entity's timer manager.
int VPSDKModule::Start() {
  const int rc = dsl::DMessageQueue::Start();
  std::lock_guard<std::mutex> lock(m_purgeMutex);
  // The test for a negative id keeps a repeated Start from making a second timer.
  if (rc == 0 && m_purgeTimer < 0 && m_entity && m_entity->GetTimerMgr()) {
    m_purgeTimer = m_entity->SetTimer(&m_purgeTicker, kWaitingPurgePeriodMs);
  }
  return rc;
}

void VPSDKModule::SignalStop() {
  KillPurgeTimer();
  dsl::DMessageQueue::SignalStop();
}

void VPSDKModule::Stop() {
  KillPurgeTimer();
  dsl::DMessageQueue::Stop();
}

void VPSDKModule::KillPurgeTimer() {
  int timer = -1;
  {
    std::lock_guard<std::mutex> lock(m_purgeMutex);
    std::swap(timer, m_purgeTimer);
  }
  if (timer >= 0 && m_entity) m_entity->KillTimer(timer);
}

void VPSDKModule::PurgeTicker::OnTimer(int) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_CLEANUP);
  if (CleanupMsg* body = msg->Body<CleanupMsg>()) {
    body->m_time = m_owner->m_waitingTimeoutMs;
    // A failed post is let go: the next tick, 10 seconds later, purges what this one would have.
    msg->Post(m_owner, nullptr, 0);
  }
}

int32_t VPSDKModule::AddWaitingMsg(int32_t sequence, VPSDKMessage* message, int32_t operation, WaitingLink link) {
  VPSDKMessagePtr released;  // a replaced message is released outside the lock
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  // A new sequence gets an empty entry here, so new and replaced entries take the same branch
  // below. A replaced message is let go without a reply, so a sequence must not be used again
  // while its request waits.
  Waiting& slot = m_waitingTable[sequence];
  if (slot.message.get() != message) {
    released = std::move(slot.message);
    slot.message = message;
    slot.link = link;
  } else if (link.owner != 0) {
    slot.link = link;  // stored again without its connection: the first link stays
  }
  slot.operation = operation;
  return 0;
}

int32_t VPSDKModule::TakeWaitingMsg(int32_t sequence, VPSDKMessagePtr* out) {
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  auto it = m_waitingTable.find(sequence);
  if (it == m_waitingTable.end()) return -1;
  // Null out just drops the entry. Of two threads taking one sequence, the second gets -1 and must
  // not answer.
  if (out) *out = it->second.message;
  m_waitingTable.erase(it);
  return 0;
}

VPSDKMessagePtr VPSDKModule::TakeUnpairedWaiting(uint32_t sequence, int32_t replyOperation) {
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  auto it = m_waitingTable.find(static_cast<int32_t>(sequence));
  if (it == m_waitingTable.end()) return VPSDKMessagePtr();
  const int32_t sent = it->second.operation;
  // If the sent operation pairs with reply 20, a reply 20 leaves the entry and a reply 30 takes
  // it; an entry of kNoOperation is taken by any platform reply. Null therefore means paired or
  // absent, which TakeWaitingMsg then tells apart.
  if (sent != kNoOperation && cfl::replyOperationOf(sent) == replyOperation) return VPSDKMessagePtr();
  VPSDKMessagePtr unpaired = std::move(it->second.message);
  m_waitingTable.erase(it);
  return unpaired;
}

size_t VPSDKModule::WaitingCountOf(int32_t command) {
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  size_t count = 0;
  for (const auto& [sequence, waiting] : m_waitingTable) {
    const VPSDKCBMessage* body = waiting.message ? waiting.message->GetInnerMsg() : nullptr;
    // Counts entries: a message waiting under two sequences counts twice.
    if (body != nullptr && body->m_cmd == command) ++count;
  }
  return count;
}

size_t VPSDKModule::AnswerClosedLink(uint64_t owner, uint64_t upTo, int32_t code) {
  if (owner == 0) return 0;
  std::vector<VPSDKMessagePtr> taken;
  {
    std::lock_guard<std::mutex> lock(m_waitingMutex);
    for (auto it = m_waitingTable.begin(); it != m_waitingTable.end();) {
      const WaitingLink& link = it->second.link;
      // With upTo 3, the owner's entries on connections 2 and 3 are taken and one on connection 4
      // stays.
      if (link.owner == owner && link.connection <= upTo) {
        taken.push_back(std::move(it->second.message));
        it = m_waitingTable.erase(it);
      } else {
        ++it;
      }
    }
    // A message asked of several connections is answered by the first that
    // answers it: while it waits on another, that one may still.
    std::erase_if(taken, [this](const VPSDKMessagePtr& message) {
      // If one message waits under sequence 7 on the closed link and 8 on a live one, entry 7 goes
      // but the message is left for 8 to answer. The scan needs the same lock as the removal, or 8
      // could be taken in between.
      return std::any_of(m_waitingTable.begin(), m_waitingTable.end(),
                         [&](const auto& entry) { return entry.second.message.get() == message.get(); });
    });
  }
  return AnswerTaken(taken, code);
}

void VPSDKModule::PostClosedLink(uint64_t owner, uint64_t upTo) {
  if (owner == 0) return;
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_CLEANUP);
  auto* body = msg->Body<CleanupMsg>();
  if (body == nullptr) return;
  body->m_closedOwner = owner;
  body->m_closedUpTo = upTo;
  // A module that no longer runs answers now: nothing of its queue is read.
  if (msg->Post(this, nullptr, 0) != 0) AnswerClosedLink(owner, upTo);
}

size_t VPSDKModule::AnswerEveryWaiting(int32_t code) {
  std::vector<VPSDKMessagePtr> taken;
  {
    std::lock_guard<std::mutex> lock(m_waitingMutex);
    for (auto& [sequence, waiting] : m_waitingTable) taken.push_back(std::move(waiting.message));
    m_waitingTable.clear();
  }
  return AnswerTaken(taken, code);
}

size_t VPSDKModule::AnswerQueuedRequests(int32_t code) {
  std::vector<VPSDKMessagePtr> requests;
  for (dsl::DRef<dsl::DMessage>& queued : TakeQueued()) {
    auto* msg = dynamic_cast<VPSDKMessage*>(queued.get());
    VPSDKCBMessage* body = msg ? msg->GetInnerMsg() : nullptr;
    // Answers and notices are not collected, so they are released with the queue's list.
    if (body != nullptr && body->m_msgKind == VPSDK_MSG_REQUEST) requests.emplace_back(msg);
  }
  return AnswerTaken(requests, code);
}

size_t VPSDKModule::AnswerTaken(std::vector<VPSDKMessagePtr>& taken, int32_t code) {
  size_t answered = 0;
  for (size_t i = 0; i < taken.size(); ++i) {
    VPSDKMessage* message = taken[i].get();
    // One answer per message, whatever number of entries it waited under.
    const auto first = std::find_if(taken.begin(), taken.end(), [&](const auto& m) { return m.get() == message; });
    // For A, B, A the third finds its first match at index 0 and is skipped, giving 2 answers. A
    // second Reply would pop the next sender down the stack and answer it too early.
    if (message == nullptr || first != taken.begin() + static_cast<std::ptrdiff_t>(i)) continue;
    message->Reply(code);
    ++answered;
  }
  return answered;
}

void VPSDKModule::PurgeWaiting(int64_t timeoutMs) {
  const int64_t now = VPSDKTime::NowMs();
  std::vector<VPSDKMessagePtr> dropped;  // released outside the lock
  std::lock_guard<std::mutex> lock(m_waitingMutex);
  for (auto it = m_waitingTable.begin(); it != m_waitingTable.end();) {
    // Age counts from the message's creation, not from its entry in the table. Created at 1,000
    // with a time-out of 60,000, it stays at 61,000 and goes at 61,001.
    if (!it->second.message || it->second.message->GetCreateTime() + timeoutMs < now) {
      dropped.push_back(std::move(it->second.message));
      it = m_waitingTable.erase(it);
    } else {
      ++it;
    }
  }
}

void VPSDKModule::OnMessage(dsl::DMessage* m) {
  auto* msg = dynamic_cast<VPSDKMessage*>(m);
  if (msg == nullptr) return;
  VPSDKCBMessage* body = msg->GetInnerMsg();
  if (body == nullptr) return;
  switch (body->m_msgKind) {
    case VPSDK_MSG_RESPONSE:
      DealWithOneResponse(msg);
      return;
    case VPSDK_MSG_NOTIFY:
      if (body->m_cmd == VPSDK_CMD_CLEANUP) {
        auto* cleanup = static_cast<CleanupMsg*>(body);
        // One notice type serves two jobs: a non-zero owner reports closed connections, otherwise
        // it is the periodic purge. OnWaitingPurged follows the purge, so the module finds the old
        // entries already gone.
        if (cleanup->m_closedOwner != 0) {
          AnswerClosedLink(cleanup->m_closedOwner, cleanup->m_closedUpTo);
          return;
        }
        PurgeWaiting(cleanup->m_time);
        OnWaitingPurged(cleanup->m_time);
        return;
      }
      DealWithOneNotify(msg);
      return;
    case VPSDK_MSG_REQUEST:
      break;
    default:
      return;
  }
  if (body->m_cmd == VPSDK_CMD_GENERAL_JSON_TRANSPORT) {
    const int32_t rc = DealWithSendJson(msg);
    auto* json = dynamic_cast<GeneralJsonTransportMsg*>(body);
    // Only transfer kind 0 waits for a reply: result 0 stores it in the table and any other result
    // answers it. Other kinds are answered only when the result is negative.
    const bool awaited = json != nullptr && json->m_transferType == 0;
    // A positive result says nothing went out (no session serves, or the
    // connection is down): the caller hears so now, not at the purge.
    if (rc < 0 || (rc > 0 && awaited)) {
      msg->Reply(rc);
    } else if (awaited) {
      AddWaitingMsg(body->m_sequence, msg, JsonTransportOperation(), SendJsonLink());
    }
    return;
  }
  if (body->m_cmd == VPSDK_CMD_SEND_DATA_TO_MDL) {
    const int32_t rc = DealWithSendData(msg);
    if (rc < 0) msg->Reply(rc);
    return;
  }
  const int32_t rc = DealWithOneRequest(msg);
  // Positive results are answered too, unlike in the data branch above. After 0 the message may
  // already be with another holder, so it is not touched again.
  if (rc != 0) msg->Reply(rc);
}

int32_t VPSDKModule::ReadGeneralJson(cfl::CFLMessage* pdu, const char* body, Json::Value* value) const {
  return ReadTransportJson(
      pdu, body, m_entity ? m_entity->GetPlatformConfig().maxLargeBodyBytes : PlatformConfig::kDefaultMaxLargeBodyBytes,
      value);
}

int32_t VPSDKModule::OnGeneralJsonPdu(cfl::CFLMessage* pdu, const char* bytes) {
  if (pdu == nullptr) return -1;
  // A JSON that does not read (or unpack) arrives as a null value.
  Json::Value value;
  // A document that is a bare JSON null counts as not read.
  const bool read = ReadGeneralJson(pdu, bytes, &value) == 0 && !value.isNull();
  if (pdu->getMessageType() == cfl::CFL_MESSAGE_RESPONSE) {
    // A document under the sequence of a request that went out as another
    // operation is no answer to it.
    if (VPSDKMessagePtr unpaired = TakeUnpairedWaiting(pdu->sequence, pdu->operation)) {
      AnswerUnreadReply(unpaired.get());
      return 0;
    }
    VPSDKMessagePtr waiting;
    if (TakeWaitingMsg(static_cast<int32_t>(pdu->sequence), &waiting) != 0) return -1;
    // A reply without a document (none, or one that does not read) is no
    // answer the caller can use. The caller's own transport is handed
    // whatever document came; any other request names a method and wants
    // its document, an object: a list or a bare value is none.
    const VPSDKCBMessage* request = waiting ? waiting->GetInnerMsg() : nullptr;
    const bool anyDocument = request != nullptr && request->m_cmd == VPSDK_CMD_GENERAL_JSON_TRANSPORT;
    // A list such as [1,2] is passed on with result 0 to a general transport request, but answers
    // any other request with VPSDK_RET_BAD_REPLY.
    const bool answers = read && (anyDocument || value.isObject());
    if (answers) {
      // Filled before the reply, which hands the message to the sender's queue.
      if (auto* body = waiting->Body<GeneralJsonTransportMsg>()) body->m_jsonResp = value;
    }
    AnswerReadReply(waiting.get(), answers);
    return 0;
  }
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
  auto* body = notice->Body<GeneralJsonTransportMsg>();
  if (body == nullptr) return 0;
  // The value may be null when the document did not read; the notice is posted all the same, and
  // the result is 0 even if the post fails.
  body->m_jsonResp = value;
  body->m_transferType = 2;
  if (m_entity) notice->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
  return 0;
}

void AnswerUnreadReply(VPSDKMessage* waiting) {
  if (waiting != nullptr) waiting->Reply(VPSDK_RET_BAD_REPLY);
}

void AnswerReadReply(VPSDKMessage* waiting, bool read) {
  if (!read) {
    AnswerUnreadReply(waiting);
  } else if (waiting != nullptr) {
    waiting->Reply(0);
  }
}

}  // namespace VPSdk
