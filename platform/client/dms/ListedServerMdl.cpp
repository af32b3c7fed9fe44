#include "platform/client/dms/ListedServerMdl.h"

#include <utility>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

ListedServerMdl::ListedServerMdl(int32_t kind, VPSDKEntityImpl* entity, dsl::DNetEngine* engine, const char* label)
    : VPSDKModule(kind, entity), m_netEngine(engine), m_label(label) {}

ListedServerMdl::~ListedServerMdl() {
  Stop();
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  m_sessions.clear();
  m_active.clear();
  m_waiting.clear();
}

int32_t ListedServerMdl::StartMdl() {
  Start();
  return 0;
}

int32_t ListedServerMdl::StopMdl() {
  Stop();
  for (std::atomic<int32_t>* timer : {&m_timerHeartBeat, &m_timerReconnect}) {
    const int32_t id = timer->exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
  }
  std::vector<SessionPtr> all;
  for (SessionTable* table : {&m_sessions, &m_active, &m_waiting}) {
    for (SessionPtr& s : Sessions(*table)) all.push_back(s);
  }
  for (SessionPtr& session : all) {
    if (session) session->StopSession();
  }
  // Nothing more is sent or read: what waits, or was queued and never sent,
  // hears so now.
  AnswerEveryWaiting();
  AnswerQueuedRequests();
  return 0;
}

void ListedServerMdl::OnTimer(int timerId) {
  uint32_t type = 0;
  if (timerId >= 0 && timerId == m_timerHeartBeat.load()) type = VPSDK_CMD_CHECK_HB;
  if (timerId >= 0 && timerId == m_timerReconnect.load()) type = VPSDK_CMD_RECON_SERVER;
  if (type == 0) return;
  VPSDKMessagePtr tick = NewMessage(type);
  tick->Post(this, nullptr, 0);
}

// ---- Tables ------------------------------------------------------------------------------

ListedServerMdl::SessionPtr ListedServerMdl::Find(const SessionTable& table, const std::string& serverId) {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  auto it = table.find(serverId);
  return it == table.end() ? SessionPtr() : it->second;
}

std::vector<ListedServerMdl::SessionPtr> ListedServerMdl::Sessions(const SessionTable& table) {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  std::vector<SessionPtr> out;
  for (const auto& [id, session] : table) out.push_back(session);
  return out;
}

ListedServerMdl::SessionPtr ListedServerMdl::FirstActive() {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  return m_active.empty() ? SessionPtr() : m_active.begin()->second;
}

size_t ListedServerMdl::SessionCount() {
  std::lock_guard<std::mutex> lock(m_tablesMutex);
  return m_sessions.size();
}

// ---- Servers ---------------------------------------------------------------------------------

bool ListedServerMdl::DealWithSharedNotify(VPSDKCBMessage* body) {
  switch (body->m_cmd) {
    case VPSDK_CMD_SEVER_CHANGE_NOTIFY: {
      auto* change = static_cast<SeverChangeNotifyMsg*>(body);
      const std::string id = std::string(change->m_serverId).substr(0, ListedServerSession::kServerIdMax);
      if (change->m_changeType == 1) AddServer(id, change->m_addresses);
      if (change->m_changeType == 2 && DropsRemovedServers()) RemoveServer(id);
      if (change->m_changeType == 3) {
        RemoveServer(id);
        AddServer(id, change->m_addresses);
      }
      return true;
    }
    case VPSDK_CMD_NET_PDU: {
      auto* pdu = static_cast<NetPduMsg*>(body);
      SessionPtr session = Find(m_sessions, pdu->m_serverId);
      if (session && pdu->m_data) session->InputData(pdu->m_data.get(), pdu->m_length);
      return true;
    }
    case VPSDK_CMD_CHECK_HB:
      OnHeartbeatTick();
      return true;
    case VPSDK_CMD_RECON_SERVER:
      OnReconnectTick();
      return true;
    default:
      return false;
  }
}

void ListedServerMdl::AddServer(const std::string& serverId, const ServerAddressList& addresses) {
  SessionPtr session = MakeSession(serverId, addresses);
  if (!session) return;
  // The tick runs before the session waits (a tick it fires now is read on
  // this worker, after this): an observer that sees the session waiting sees
  // the tick that will connect it again.
  StartTimer(m_timerReconnect, kReconnectPeriodMs);
  std::vector<SessionPtr> replaced;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (SessionTable* table : {&m_sessions, &m_active, &m_waiting}) {
      auto it = table->find(serverId);
      if (it == table->end()) continue;
      if (it->second != session) replaced.push_back(it->second);
      table->erase(it);
    }
    m_sessions[serverId] = session;
    m_waiting[serverId] = session;
  }
  for (SessionPtr& old : replaced) {
    old->StopSession();
    PostClosedLink(old->LinkOwner(), old->ClosedUpTo());
  }
  session->ConnectAndIntroduce();
}

void ListedServerMdl::RemoveServer(const std::string& serverId) {
  std::vector<SessionPtr> removed;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    for (SessionTable* table : {&m_sessions, &m_active, &m_waiting}) {
      auto it = table->find(serverId);
      if (it == table->end()) continue;
      removed.push_back(it->second);
      table->erase(it);
    }
  }
  for (SessionPtr& session : removed) {
    session->StopSession();
    PostClosedLink(session->LinkOwner(), session->ClosedUpTo());
  }
}

ListedServerMdl::SessionPtr ListedServerMdl::Activate(const std::string& serverId) {
  // The tables change only on this worker, so the session found waiting is
  // still waiting after the timer started. The heartbeat starts first: an
  // observer that sees the session active sees its heartbeat running.
  if (!Find(m_waiting, serverId)) return SessionPtr();
  StartTimer(m_timerHeartBeat, kHeartbeatPeriodMs);
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    auto it = m_waiting.find(serverId);
    if (it == m_waiting.end()) return SessionPtr();
    session = it->second;
    m_active[serverId] = session;
    m_waiting.erase(it);
  }
  return session;
}

void ListedServerMdl::Deactivate(const std::string& serverId) {
  // As in AddServer: the tick runs before the session is seen waiting.
  StartTimer(m_timerReconnect, kReconnectPeriodMs);
  SessionPtr session;
  {
    std::lock_guard<std::mutex> lock(m_tablesMutex);
    m_active.erase(serverId);
    auto it = m_sessions.find(serverId);
    if (it != m_sessions.end()) {
      session = it->second;
      m_waiting[serverId] = session;
    }
  }
  // The requests that went out on the closed connection hear so, after the
  // replies it delivered before it closed (still on their way through this
  // queue) have been read.
  if (session) PostClosedLink(session->LinkOwner(), session->ClosedUpTo());
}

// ---- Timers ---------------------------------------------------------------------------------------

void ListedServerMdl::StartTimer(std::atomic<int32_t>& timer, int periodMs) {
  if (timer.load() >= 0 || m_entity == nullptr) return;
  const int id = m_entity->SetTimer(this, periodMs);
  if (id < 0) DSL_LOG_ERR("[PSDK] %sClientMdl timer of %d ms not created", m_label, periodMs);
  timer = id;
}

void ListedServerMdl::OnHeartbeatTick() {
  for (SessionPtr& session : Sessions(m_active)) session->Beat();
}

void ListedServerMdl::OnReconnectTick() {
  std::vector<SessionPtr> waiting = Sessions(m_waiting);
  if (waiting.empty()) {
    const int32_t id = m_timerReconnect.exchange(-1);
    if (id >= 0 && m_entity) m_entity->KillTimer(id);
    return;
  }
  for (SessionPtr& session : waiting) session->ConnectAndIntroduce();
}

}  // namespace VPSdk
