/*
 * Turns group requests and organisation changes into tree requests, and loads the replies into the
 * entity's trees until the waiting message can be answered. An organisation reply goes through
 * OnGetTreeResponse, which unpacks it, loads the main tree and calls RequestDeviceTrees; the
 * device replies come back the same way and are counted off in FinishDeviceReply. The progress of
 * a load is kept in the body of its waiting message, so separate loads do not share counters.
 * Those counts rely on requests and replies being handled on one worker thread.
 */
#include "platform/client/cms/CMSTreeLoader.h"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSOperations.h"
#include "platform/client/cms/CMSServerList.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

namespace {
constexpr const char* kRootCoding = "001";
constexpr size_t kRootCodingLength = 3;
constexpr size_t kCodingMax = 255;
constexpr int32_t kAllLevels = -1;
constexpr int32_t kOneLevel = 1;

// Child kinds of the tree's departments.
constexpr int32_t kChildDepartment = 0;
constexpr int32_t kChildDevice = 1;
constexpr int32_t kChildChannel = 2;

// The text before and after the last "$" (the whole text and "" without one).
std::pair<std::string, std::string> SplitLast(const std::string& text) {
  // Two calls take "dev$002$003" apart from the right: first "dev$002" and "003", then "dev" and
  // "002".
  const size_t dollar = text.rfind('$');
  if (dollar == std::string::npos) return {text, std::string()};
  return {text.substr(0, dollar), text.substr(dollar + 1)};
}
}  // namespace

CMSTreeLoader::CMSTreeLoader(const CMSContext& context, CMSServerLists& lists) : CMSPart(context), m_lists(lists) {}

CMSTreeLoader::~CMSTreeLoader() { m_unpacker.Release(); }

DGP::DGroupParser* CMSTreeLoader::MainTree() {
  return m_context.entity ? ParserOf(m_context.entity->GetMainTree()) : nullptr;
}

void CMSTreeLoader::ResetForLogin() {
  // Cleared before the entity test, so the next login asks for its lists even when there are no
  // trees to clear. m_lastGroup is left alone because a reconnection still needs it after this
  // reset.
  m_postTreeListsRequested = false;
  VPSDKEntityImpl* entity = m_context.entity;
  if (entity == nullptr) return;
  entity->GetMainTree().Clear();
  entity->GetAuxTree().Clear();
  entity->GetDevTree52().Clear();
}

// ---- Requests -------------------------------------------------------------------

int32_t CMSTreeLoader::HandleGetGroup(VPSDKMessage* msg) {
  auto* body = msg->Body<GetGroupMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const int32_t rc = RequestOrgTree(body->m_coding, body->m_subType, msg);
  // Set only once the request is out, so a failed send keeps the previous group as the one to load
  // again.
  if (rc == 0) m_lastGroup = LoadedGroup{body->m_coding, body->m_firstNumber, body->m_subType};
  return rc;
}

int32_t CMSTreeLoader::RequestOrgTree(const char* coding, int32_t depth, VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLCUGetOrgTreeRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  request->type = kOrgTreeType;
  request->subType = depth;
  BoundedCopy(request->code, coding);
  // A modification time known for this department goes along as a decimal number; text that is no
  // number becomes 0.
  if (DGP::DGroupParser* main = MainTree()) {
    dsl::DStr modified;
    if (main->GetDepModifyTime(coding, modified) == 0) request->time = std::strtoull(modified.c_str(), nullptr, 10);
  }
  // Unpack reads the same option when the reply arrives, so it has to keep its value between the
  // two.
  request->compresstype = m_context.entity && m_context.entity->GetTreeCompress() == 1 ? 1 : 0;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// Sends the detail requests for the main tree's listed devices and books the expected replies in
// the body of msg. It is called straight from a change as well as after an organisation reply.
// With no devices listed it may answer msg itself, so callers must not reply after a 0; a non-zero
// return leaves the answer to them.
int32_t CMSTreeLoader::RequestDeviceTrees(bool listFlag, VPSDKMessage* msg) {
  auto* change = msg->Body<OrgChangeMsg>();
  auto* group = msg->Body<GetGroupMsg>();
  int32_t issued = 0;
  if (change) {
    ++change->m_orgRepliesDone;
    // A single organisation request is treated as none issued, because its reply has no others to
    // wait for.
    issued = change->m_orgRequestsIssued == 1 ? 0 : change->m_orgRequestsIssued;
  }
  DGP::DGroupParser* main = MainTree();
  const int32_t n = main ? main->GetListedDeviceCount() : 0;
  if (n < 1) {
    // If two departments were asked for and neither lists a device, the first reply finds 1 < 2
    // and keeps msg open; the second finds 2 < 2 false and no device replies left, so msg is
    // answered.
    const bool morePending = change && issued > 1 &&
                             (change->m_orgRepliesDone < issued || change->m_devTreeRepliesLeft > 0);
    if (!morePending) msg->Reply(0);
    return 0;
  }
  // A count of at least 1 implies a main tree, and that implies an entity, so neither is tested
  // again.
  const int32_t mode = m_context.entity->GetConfigMode();
  const std::vector<int32_t> counts = DeviceTreeBatchCounts(n, mode);
  if (counts.empty()) return 0;
  std::vector<dsl::DStr> listed(static_cast<size_t>(n));
  main->GetListedDeviceIds(listed.data(), n);
  const bool compress = m_context.entity->GetTreeCompress() == 1;
  CMSSession& session = m_context.session;

  if (mode == 1) {
    std::vector<std::string> ids;
    for (const dsl::DStr& id : listed) ids.emplace_back(id.c_str());
    const int32_t rc = session.SendBodyAndWait(dsl::MakeRef<cfl::CFLCUGetDeviceTreeExRequest>(),
                                               DeviceTreeExXml(session.m_userId, compress, listFlag, ids), msg,
                                               m_context.NextSequence());
    if (rc != 0) return rc;
    // Added for a change, since each of its organisation replies may bring device requests of its
    // own; a group has one organisation reply, so its count is simply set.
    if (change) change->m_devTreeRepliesLeft += 1;
    if (group) group->m_devTreeRepliesLeft = 1;
    return 0;
  }

  // Batches of ids; only batches that went out are counted, so a failed send
  // cannot leave the caller waiting for a reply that never comes.
  int32_t sent = 0;
  int32_t lastError = 0;
  // Runs on across the batches: with 700 devices they start at ids 0, 300 and 600.
  size_t next = 0;
  for (int32_t count : counts) {
    auto request = dsl::MakeRef<cfl::CFLCUGetDeviceTreeRequest>();
    request->id = static_cast<uint32_t>(session.m_userId);
    request->compresstype = compress ? 1 : 0;
    request->count = count;
    for (int32_t i = 0; i < count && next < listed.size(); ++i, ++next) {
      BoundedCopy(request->devid[i], sizeof request->devid[i], listed[next].c_str());
    }
    const int32_t rc = session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
    if (rc == 0) {
      ++sent;
    } else {
      lastError = rc;
    }
  }
  if (change) change->m_devTreeRepliesLeft += sent;
  if (group) group->m_devTreeRepliesLeft = sent;
  // A partly failed round counts as success: if 2 of 3 batches went out, their two replies finish
  // the load. The last error is returned only when none went out, since no reply would then answer
  // msg.
  return sent == 0 ? lastError : 0;
}

// ---- Organisation changes ---------------------------------------------------------

int32_t CMSTreeLoader::HandleOrgChange(VPSDKMessage* msg) {
  auto* body = msg->Body<OrgChangeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  switch (body->m_changeType) {
    case kOrgDevicesAdded:
    case kOrgDevicesAddedForServers:
      return AddDevices(*body, msg);
    case kOrgDevicesMoved:
    case kOrgChannelsMoved:
      return MoveDevices(*body, msg);
    case kOrgRightsChanged:
    case kOrgDevicesChanged:
      // The false matters only in the one-request form of mode 1; the batches carry the ids either
      // way.
      return RequestDeviceTrees(false, msg);
    case kOrgReload:
    case kOrgReloadAll:
      // The old main tree stays readable until the reply is in; OnGetTreeResponse clears it then.
      return RequestOrgTree(kRootCoding, kAllLevels, msg);
    case kOrgDepartmentsAdded:
    case kOrgDepartmentsRefiled:
      return ReloadDepartments(*body, msg);
    case kOrgDepartmentsRemoved:
      return RemoveDepartments(*body, msg);
    default:
      msg->Reply(0);
      return 0;
  }
}

// Posts a message of its own, so the change being handled stays open for its own answer. Returns
// -1, with nothing posted, when the new message has no matching body.
int32_t CMSTreeLoader::NotifyServerManager(int32_t kind, const std::string& device) {
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ORG_CHANGE);
  auto* copy = notice->Body<OrgChangeMsg>();
  if (copy == nullptr) return -1;
  copy->m_cmd = VPSDK_CMD_ORG_CHANGE;
  copy->m_changeType = kind;
  BoundedCopy(copy->m_notice, device.c_str());
  BoundedCopy(copy->m_deviceId, device.c_str());
  notice->Post(m_context.entity->GetServerMgrMdl(), nullptr, 0);
  return 0;
}

// "device$coding" entries: devices added to a department, or (kind 3) told
// to the server manager.
int32_t CMSTreeLoader::AddDevices(OrgChangeMsg& body, VPSDKMessage* msg) {
  DGP::DGroupParser* main = MainTree();
  DGP::DGroupParser* aux = ParserOf(m_context.entity->GetAuxTree());
  const bool forServers = body.m_changeType == kOrgDevicesAddedForServers;
  // Emptied first, so it ends up with just the devices of this change, filed directly under "001"
  // whatever their department. For kind 3 it stays empty.
  if (aux) aux->Clear();
  for (const std::string& entry : CommaEntries(body.m_notice)) {
    const auto [device, coding] = SplitLast(entry);
    if (forServers) {
      // A failure here ends the loop: earlier entries have been posted, later ones are not.
      if (NotifyServerManager(kOrgDevicesAddedForServers, device) != 0) return -1;
      continue;
    }
    if (main) main->AddDepChild(coding.c_str(), kChildDevice, device.c_str());
    if (aux) aux->AddDepChild(kRootCoding, kChildDevice, device.c_str());
  }
  if (forServers) {
    msg->Reply(0);
    return 0;
  }
  return RequestDeviceTrees(true, msg);
}

// "device$to$from" (or "channel$to$from"): moved between departments.
int32_t CMSTreeLoader::MoveDevices(OrgChangeMsg& body, VPSDKMessage* msg) {
  DGP::DGroupParser* main = MainTree();
  DGP::DGroupParser* aux = ParserOf(m_context.entity->GetAuxTree());
  const bool channels = body.m_changeType == kOrgChannelsMoved;
  if (aux) aux->Clear();
  std::string lastDevice;
  for (const std::string& entry : CommaEntries(body.m_notice)) {
    const auto [rest, from] = SplitLast(entry);
    const auto [id, to] = SplitLast(rest);
    std::string device = id;
    // The auxiliary tree takes devices, so a channel is replaced by its owner; if no owner is
    // found, the channel id itself is used. A moved device is instead removed from the main tree
    // before it is filed again.
    if (channels && main) {
      dsl::DStr owner;
      if (main->GetDeviceIdOfChannelId(dsl::DStr(id.c_str()), owner) == 0) device = owner.c_str();
    } else if (main) {
      main->RemoveDevice(device.c_str());
    }
    if (aux) aux->AddDepChild(kRootCoding, kChildDevice, device.c_str());
    // An entry with a missing coding, or with equal ones as in "dev$002$002", skips this block,
    // yet its device is still in the auxiliary tree.
    if (main && !to.empty() && !from.empty() && to != from) {
      const int32_t kind = channels ? kChildChannel : kChildDevice;
      main->RemoveDepChild(from.c_str(), kind, id.c_str());
      main->AddDepChild(to.c_str(), kind, id.c_str());
    }
    lastDevice = device;
  }
  const int32_t rc = RequestDeviceTrees(true, msg);
  // Sent whatever the device request returned. Of several moved devices only the last is named.
  if (!channels && !lastDevice.empty()) NotifyServerManager(kOrgDevicesMoved, lastDevice);
  return rc;
}

// "coding" entries: departments added (kind 4) or re-filed in the second
// department tree (kind 5), then each reloaded; the replies answer.
int32_t CMSTreeLoader::ReloadDepartments(OrgChangeMsg& body, VPSDKMessage* msg) {
  DGP::DGroupParser* main = MainTree();
  const bool refiled = body.m_changeType == kOrgDepartmentsRefiled;
  int32_t lastError = 0;
  for (const std::string& coding : CommaEntries(body.m_notice)) {
    dsl::DStr parent;
    if (refiled && main) {
      // Re-filed under its parent in the second tree, or under itself.
      const bool hasParent = main->GetSecondParentDepCoding(coding.c_str(), parent) == 0;
      main->RemoveSecondDepChild(hasParent ? parent.c_str() : coding.c_str(), kChildDepartment, coding.c_str());
      main->AddSecondDepChild(hasParent ? parent.c_str() : coding.c_str(), kChildDepartment, coding.c_str());
    }
    // A coding of three characters is as long as the root "001" and is not filed under a parent.
    // For others the first department tree is asked for the parent, then the second; if neither
    // knows one, the department is only requested.
    if (!refiled && main && coding.size() != kRootCodingLength) {
      if (main->GetParentDepCoding(coding.c_str(), parent) == 0) {
        main->AddDepChild(parent.c_str(), kChildDepartment, coding.c_str());
      } else if (main->GetSecondParentDepCoding(coding.c_str(), parent) == 0) {
        main->AddSecondDepChild(parent.c_str(), kChildDepartment, coding.c_str());
      }
    }
    const int32_t depth = coding == kRootCoding ? kAllLevels : kOneLevel;
    const int32_t rc = RequestOrgTree(coding.substr(0, kCodingMax).c_str(), depth, msg);
    if (rc == 0) {
      // Only requests that went out are counted, because RequestDeviceTrees compares the replies
      // with this number before it answers a change without devices.
      ++body.m_orgRequestsIssued;
    } else {
      lastError = rc;
    }
  }
  // With a request out, the replies answer msg and failures of other entries are not reported.
  // With none out, the error is returned, or a notice without entries is answered here.
  if (body.m_orgRequestsIssued > 0) return 0;
  if (lastError != 0) return lastError;
  msg->Reply(0);
  return 0;
}

// "coding" entries: removed from their parent in either department tree.
int32_t CMSTreeLoader::RemoveDepartments(OrgChangeMsg& body, VPSDKMessage* msg) {
  DGP::DGroupParser* main = MainTree();
  // An edit of the local trees alone: nothing is asked of the server, so msg is answered below,
  // also when a coding has no known parent and is skipped.
  for (const std::string& coding : CommaEntries(body.m_notice)) {
    if (main == nullptr) break;
    dsl::DStr parent;
    if (main->GetParentDepCoding(coding.c_str(), parent) == 0) {
      main->RemoveDepChild(parent.c_str(), kChildDepartment, coding.c_str());
    } else if (main->GetSecondParentDepCoding(coding.c_str(), parent) == 0) {
      main->RemoveSecondDepChild(parent.c_str(), kChildDepartment, coding.c_str());
    }
  }
  msg->Reply(0);
  return 0;
}

// ---- Replies ----------------------------------------------------------------------

void CMSTreeLoader::OnGetTreeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* largeBody) {
  auto* group = waiting->Body<GetGroupMsg>();
  auto* change = waiting->Body<OrgChangeMsg>();
  const int32_t operation = reply->operation;
  const BodyView body = BodyOf(reply, largeBody);
  const char* text = body.data;
  size_t length = body.length;
  // An empty reply is an answer, not a failure: the caller gets 0, and a group shows by m_loaded 0
  // that no tree came.
  if (text == nullptr || length == 0 || text[0] == '\0') {
    if (group) group->m_loaded = 0;
    waiting->Reply(0);
    return;
  }
  if (m_context.entity == nullptr) {
    waiting->Reply(kTreeLoadFailed);
    return;
  }
  // Unpacking comes first because both loads below need plain text. When either step ends the
  // handling it has dealt with the answer itself, so nothing may reply after these returns.
  if (!Unpack(operation, &text, &length, waiting)) return;
  if (LoadSideTree(operation, text, length, waiting)) return;
  DGP::DGroupParser* main = MainTree();
  if (main == nullptr) {
    waiting->Reply(kTreeLoadFailed);
    return;
  }
  // Only a full reload or a group load replaces the main tree. The reply for one department is
  // loaded on top, as a clear would drop the others. A packed reply that cannot be unpacked never
  // gets this far, so the old tree survives it.
  if (operation == kOpOrgTree && change &&
      (change->m_changeType == kOrgReload || change->m_changeType == kOrgReloadAll)) {
    main->Clear();
  }
  if (operation == kOpOrgTree && group) {
    main->Clear();
    NotifyGroupLoaded(waiting);
  }
  // The text may lie in the unpacker's buffer, so it has to be loaded before Release or the next
  // Unpack.
  if (main->LoadXml(text, length, 0) != 0) {
    m_unpacker.Release();
    waiting->Reply(kTreeLoadFailed);
    return;
  }
  if (operation == kOpOrgTree) {
    // The buffers stay for the device-tree replies that follow.
    const int32_t rc = RequestDeviceTrees(true, waiting);
    if (rc != 0) waiting->Reply(rc);
    return;
  }
  FinishDeviceReply(operation, waiting);
}

bool CMSTreeLoader::Unpack(int32_t operation, const char** text, size_t* length, VPSDKMessage* waiting) {
  VPSDKEntityImpl* entity = m_context.entity;
  // Replies to `cuGetDevTree` pass unchanged even with compression on. The entity is not tested
  // here; OnGetTreeResponse has done so.
  if (entity->GetTreeCompress() != 1 || (operation != kOpOrgTree && operation != kOpDevTreeEx)) return true;
  std::string_view inflated;
  // The setting counts MiB: 8 gives 8 * 1048576 = 8388608 bytes. The product is 64-bit, so a large
  // setting does not overflow.
  const int64_t limit = static_cast<int64_t>(entity->GetTreeBufferSize()) * kMiB;
  const int32_t rc = m_unpacker.Unpack(*text, *length, limit, &inflated);
  if (rc != TreeUnpacker::kOk) {
    DSL_LOG_ERR("[PSDK] packed tree not unpacked: %d", rc);
    m_unpacker.Release();
    waiting->Reply(kTreeLoadFailed);
    return false;
  }
  DSL_LOG_DEBUG("UncompressData Len:%d", static_cast<int>(inflated.size()));
  *text = inflated.data();
  *length = inflated.size();
  return true;
}

// One operation serves several callers, so the command of the waiting message picks the tree: a
// `cuGetDevTree` reply fills the side tree for a details request and the main tree otherwise. A
// failed load also returns true, which keeps the reply out of the main tree.
bool CMSTreeLoader::LoadSideTree(int32_t operation, const char* text, size_t length, VPSDKMessage* waiting) {
  const int32_t waitingType = waiting->GetInnerMsg()->m_cmd;
  IDeviceTree* side = nullptr;
  if (operation == kOpDevTree && waitingType == VPSDK_CMD_GET_DEVICES_INFO) side = &m_context.entity->GetDevTree52();
  if (operation == kOpOrgTree && waitingType == VPSDK_CMD_GET_DEVICE_LIST) side = &m_context.entity->GetOrgTree51();
  if (side == nullptr) return false;
  DGP::DGroupParser* tree = ParserOf(*side);
  // Device details come in batches, each waiting under its own sequence:
  // the first reply answers the caller, later ones find it answered and
  // only add their devices.
  const bool first = waiting->ReturnStackTop() != nullptr;
  // Clearing at a later batch would drop the devices of the earlier ones.
  if (tree && first) tree->Clear();
  const bool loaded = tree && tree->LoadXml(text, length, 0) == 0;
  if (first) waiting->Reply(loaded ? 0 : kTreeLoadFailed);
  return true;
}

// The caller of a group hears of its organisation tree at once, by a notice
// of the group's own values; its answer follows the last device reply.
void CMSTreeLoader::NotifyGroupLoaded(VPSDKMessage* waiting) {
  auto* group = waiting->Body<GetGroupMsg>();
  // Set in the waiting message too, so the final answer also carries it.
  group->m_loaded = 1;
  VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GET_GROUP);
  auto* copy = notice->Body<GetGroupMsg>();
  // Without a body only the notice is skipped; the load goes on.
  if (copy == nullptr) return;
  copy->m_cmd = VPSDK_CMD_GET_GROUP;
  copy->m_sequence = group->m_sequence;
  copy->m_firstNumber = group->m_firstNumber;
  copy->m_subType = group->m_subType;
  BoundedCopy(copy->m_coding, group->m_coding);
  copy->m_loaded = 1;
  notice->Post(m_context.Callback(), nullptr, 0);
}

void CMSTreeLoader::FinishDeviceReply(int32_t operation, VPSDKMessage* waiting) {
  auto* group = waiting->Body<GetGroupMsg>();
  auto* change = waiting->Body<OrgChangeMsg>();
  if (change) {
    // With 700 devices in three batches the count falls from 3 to 2, 1 and 0, and only the third
    // reply gets past this test.
    if (--change->m_devTreeRepliesLeft > 0) {
      m_unpacker.Release();
      return;
    }
  } else if (group) {
    // A `cuGetDevTreeEx` reply is the only one of its load, so it finishes the group whatever the
    // count says.
    if (--group->m_devTreeRepliesLeft > 0 && operation == kOpDevTree) {
      m_unpacker.Release();
      return;
    }
  }
  // The first load finished after a login asks for these lists; ResetForLogin arms the flag again.
  if (!m_postTreeListsRequested) {
    m_lists.RequestPostTreeLists();
    m_postTreeListsRequested = true;
  }
  waiting->Reply(0);
  m_unpacker.Release();
}

}  // namespace VPSdk
