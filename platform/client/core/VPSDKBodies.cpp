#include "platform/client/core/VPSDKBodies.h"

#include <cstring>

#include "platform/client/core/VPSDKTime.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace VPSdk {

void OwnedBuffer::Assign(const void* bytes, int32_t len) {
  if (bytes == nullptr || len < 0) return;
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(len) + 1]);
  if (len > 0) memcpy(copy.get(), bytes, static_cast<size_t>(len));
  copy[len] = 0;
  data = std::move(copy);
  length = len;
}

void OwnedBuffer::AssignText(const char* text, int32_t len) {
  if (text == nullptr || len < 0) return;
  std::unique_ptr<char[]> copy(new char[static_cast<size_t>(len) + 1]);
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

CleanupMsg::CleanupMsg() : m_time(VPSDKTime::NowMs()) {}

}  // namespace VPSdk
