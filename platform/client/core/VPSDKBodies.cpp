/*
 * Gives several message bodies their copying, parsing and start values. OwnedBuffer and NetPduMsg
 * build a new NUL-terminated block and swap it in only when complete, so refused input leaves the
 * earlier content standing. GetDevInfoByRegDevIdMsg is where two threads can meet: one sleeps in
 * WaitForReply until another calls SetReply.
 */
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/client/core/VPSDKTime.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace VPSdk {

void OwnedBuffer::Assign(const void* bytes, int32_t len) {
  if (bytes == nullptr || len < 0) return;
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(len) + 1]);
  if (len > 0) memcpy(copy.get(), bytes, static_cast<size_t>(len));
  copy[len] = 0;
  // The old block is released only here, after the copy, so bytes may point into it.
  data = std::move(copy);
  length = len;
}

void OwnedBuffer::AssignText(const char* text, int32_t len) {
  if (text == nullptr || len < 0) return;
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(len) + 1]);
  // Stops at a NUL, so text may be shorter than len: "ab" with len 4 copies 2 bytes, zeroes 3, and
  // length still becomes 4.
  const size_t n = strnlen(text, static_cast<size_t>(len));
  memcpy(copy.get(), text, n);
  memset(copy.get() + n, 0, static_cast<size_t>(len) + 1 - n);
  data = std::move(copy);
  length = len;
}

IssueInfoMsg::IssueInfoMsg() : m_issues(new IssueRecord[kMaxIssues]()) {}

void NetPduMsg::SetData(const char* source, int32_t length) {
  if (source == nullptr || length <= 0) return;
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length) + 1]());
  memcpy(copy.get(), source, static_cast<size_t>(length));
  m_data = std::move(copy);
  m_length = length;
}

void NetSessionOnPduMsg::SetPdu(cfl::CFLMessage* pdu) { m_pdu = pdu; }

void GetDevInfoByRegDevIdMsg::SetReply(const char* text) {
  {
    std::lock_guard<std::mutex> lock(m_signalMutex);
    m_reply = text ? text : "";
    // The flag stays set, so a reply that arrives before the wait is not lost. Null text counts as
    // an empty reply.
    m_replied = true;
  }
  m_signal.NotifyAll();
}

bool GetDevInfoByRegDevIdMsg::WaitForReply(int64_t timeoutMs, std::string* out) {
  std::unique_lock<std::mutex> lock(m_signalMutex);
  if (!m_signal.WaitForMs(lock, timeoutMs, [this] { return m_replied; })) return false;
  if (out) *out = m_reply.ToStdString();
  return true;
}

void NotifyAllDomainInfoMsg::SetDomainList(const char* list) {
  m_domainIds.clear();
  const char* p = list;
  while (p && *p) {
    char* end = nullptr;
    const long v = strtol(p, &end, 10);
    // No number at this place ends the list: "3,7,x" keeps 3 and 7.
    if (end == p) break;
    m_domainIds.push_back(static_cast<int32_t>(v));
    p = *end == ',' ? end + 1 : end;
    if (*end != ',') break;
  }
  m_count = static_cast<int32_t>(m_domainIds.size());
}

namespace {
// One generator per thread, seeded once from the system's random device.
int32_t RandomCallId() {
  thread_local std::mt19937 generator{std::random_device{}()};
  // Clearing the top bit keeps the id from being negative.
  return static_cast<int32_t>(generator() & 0x7FFFFFFF);
}
}  // namespace

StartVtCallMsg::StartVtCallMsg() : m_random1(RandomCallId()), m_random2(RandomCallId()) {}

void AlarmTypeTextMsg::SetText(const std::string& text) {
  if (text.empty()) return;
  m_typeText.Assign(text.data(), static_cast<int32_t>(text.size()));
  // Counts the NUL, unlike m_typeText.length: "abc" gives 4 here and 3 there.
  m_typeTextLength = static_cast<int32_t>(text.size()) + 1;
}

const char* NotifyOrgTreeMsg::EntryAt(int32_t index) const {
  if (index < 0 || index >= m_length || !m_data.data) return "";
  return m_data.data.get() + static_cast<size_t>(index) * kOrgTreeEntryLen;
}

void NotifyOrgTreeMsg::SetEntries(const std::vector<std::string>& entries) {
  const size_t bytes = entries.size() * kOrgTreeEntryLen;
  std::vector<char> area(bytes, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    // The last byte of each slot stays zero, so the text EntryAt points to is terminated even when
    // cut.
    const size_t n = std::min(entries[i].size(), static_cast<size_t>(kOrgTreeEntryLen - 1));
    memcpy(area.data() + i * kOrgTreeEntryLen, entries[i].data(), n);
  }
  m_data.Assign(area.data(), static_cast<int32_t>(bytes));
  m_length = static_cast<int32_t>(entries.size());
}

CleanupMsg::CleanupMsg() : m_time(VPSDKTime::NowMs()) {}

}  // namespace VPSdk
