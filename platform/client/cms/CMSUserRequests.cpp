/*
 * Sends device-detail requests and password changes, and leaves the answer to their replies. The
 * detail batches all wait on one message, whose command leads CMSTreeLoader to load the replies
 * into the side tree. An accepted password change also updates the password held by the login
 * driver.
 */
#include "platform/client/cms/CMSUserRequests.h"

#include <algorithm>
#include <cstring>

#include "platform/client/cms/CMSLogin.h"
#include "platform/client/cms/CMSLoginDriver.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSTree.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/sessions/UserMessages.h"

namespace VPSdk {

std::vector<int32_t> DevicesInfoBatches(int32_t n, int32_t configMode) {
  std::vector<int32_t> counts;
  if (n < 1) return counts;
  if (configMode == 0) return DeviceTreeBatchCounts(n, 0);
  // 650 ids give 300, 300 and 50; 600 give 300 and 300, with no empty request after them.
  for (int32_t left = n; left > 0; left -= kDeviceTreeBatch) counts.push_back(std::min(left, kDeviceTreeBatch));
  return counts;
}

int32_t CMSUserRequests::HandleGetDevicesInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetDevicesInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The smaller value bounds the index: the batch counts add up to n, so next stays inside
  // m_deviceIds.
  const int32_t n = std::min(body->m_count, static_cast<int32_t>(body->m_deviceIds.size()));
  const int32_t mode = m_context.entity ? m_context.entity->GetConfigMode() : 0;
  CMSSession& session = m_context.session;
  size_t next = 0;
  for (int32_t count : DevicesInfoBatches(n, mode)) {
    auto request = dsl::MakeRef<cfl::CFLCUGetDeviceTreeRequest>();
    request->id = static_cast<uint32_t>(session.m_userId);
    request->count = count;
    for (int32_t i = 0; i < count; ++i, ++next) {
      BoundedCopy(request->devid[i], sizeof request->devid[i], body->m_deviceIds[next].c_str());
    }
    const int32_t rc = session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
    if (rc != 0) return rc;  // no further batch
  }
  DSL_LOG_INFO("[PSDK] GetDevicesInfo: %d ids asked", n);
  return 0;
}

namespace {

// Overwrites a copy of a secret so that it does not linger in memory.
void Wipe(char* text, size_t size) {
  // Writes through a volatile pointer may not be dropped, even though the buffer is not read
  // again.
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

int32_t CMSUserRequests::HandleChangePassword(VPSDKMessage* msg) {
  auto* body = msg->Body<ChangeUserPswMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const bool digest = body->m_cmd == VPSDK_CMD_CHANGE_USER_PSW && m_login.DigestLogin();
  auto request = dsl::MakeRef<cfl::CFLCUChangePasswordRequest>();
  // Tested before any password is copied, so this return leaves nothing to wipe.
  if (!FieldFit()(request->unitId, body->m_unitId)) return kValueDoesNotFit;
  char oldText[kDigestBufferSize] = {};
  char newText[kDigestBufferSize] = {};
  if (digest) {
    // The digest covers user, realm and password, so the login's realm is used, with the default
    // only when it is empty. The reference keeps the chosen temporary string alive.
    const std::string& realm = m_login.Realm().empty() ? std::string(kDefaultRealm) : m_login.Realm();
    MakeDigestHA1(m_login.UserName().c_str(), realm.c_str(), body->m_oldPassword, oldText, sizeof oldText);
    MakeDigestHA1(m_login.UserName().c_str(), realm.c_str(), body->m_newPassword, newText, sizeof newText);
  } else {
    BoundedCopy(oldText, body->m_oldPassword);
    BoundedCopy(newText, body->m_newPassword);
  }
  BoundedCopy(request->oldpassword, oldText);
  BoundedCopy(request->newpassword, newText);
  Wipe(oldText, sizeof oldText);
  Wipe(newText, sizeof newText);
  const bool withAddress = body->m_cmd == VPSDK_CMD_CHANGE_USER_PSW;
  // Passed without a move, because the password fields of request are wiped below whether or not
  // the send worked.
  const int32_t rc = m_context.session.SendAndWait(request, msg, m_context.NextSequence(), withAddress);
  Wipe(request->oldpassword, sizeof request->oldpassword);
  Wipe(request->newpassword, sizeof request->newpassword);
  return rc;
}

void CMSUserRequests::OnChangePasswordResponse(VPSDKMessage* waiting) {
  // The message holds the new password as given, also after a digest login. It is stored before
  // the reply, so the caller hears of success with the new one in place.
  if (auto* body = waiting->Body<ChangeUserPswMsg>()) m_login.ReplacePassword(body->m_newPassword);
  waiting->Reply(0);
}

}  // namespace VPSdk
