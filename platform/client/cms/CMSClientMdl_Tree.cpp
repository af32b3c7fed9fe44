// Organisation and device tree loading of the CMS module.
#include <cstdlib>
#include <cstring>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

namespace {
// Loads the organisation and device trees and keeps them in step with change notices. An
// organisation request goes out through RequestOrgTree; its reply reaches OnGetTreeResponse, which
// loads the main tree and calls RequestDeviceTrees for the devices listed there. The device
// replies return to OnGetTreeResponse, and counters in the waiting message's body decide when the
// requester is answered. HandleOrgChange edits the trees locally and then joins the same path, so
// one message can stay waiting across several requests and replies.
constexpr int32_t kOpDevTree = 2002;
constexpr int32_t kOpOrgTree = 2003;
constexpr int32_t kOpDevTreeEx = 2022;
constexpr const char* kRootCoding = "001";
constexpr int32_t kAllLevels = -1;
constexpr int32_t kOneLevel = 1;

// The ","-separated entries of a change text.
std::vector<std::string> Entries(const char* text) {
  std::vector<std::string> out;
  std::string all(text ? text : "");
  size_t start = 0;
  // The bound includes all.size() because a trailing comma leaves start exactly there; substr then
  // yields an empty entry, which is dropped. "a,,b," gives "a" and "b".
  while (start <= all.size()) {
    const size_t comma = all.find(',', start);
    std::string entry = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!entry.empty()) out.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}
// The text before and after the last "$" (the whole text and "" without one).
std::pair<std::string, std::string> SplitLast(const std::string& text) {
  // Splitting at the last "$" lets callers peel fields off from the right: "dev1$002$001" gives
  // "dev1$002" and "001", and a second call gives "dev1" and "002".
  const size_t dollar = text.rfind('$');
  if (dollar == std::string::npos) return {text, std::string()};
  return {text.substr(0, dollar), text.substr(dollar + 1)};
}
}  // namespace

// Called by HandleNetClose so that no tree from the lost login remains. The tree behind
// GetOrgTree51 is left as it is here; OnGetTreeResponse clears it before loading.
void CMSClientMdl::ClearLoginTrees() {
  if (m_entity == nullptr) return;
  m_entity->GetMainTree().Clear();
  m_entity->GetAuxTree().Clear();
  m_entity->GetDevTree52().Clear();
}

int32_t CMSClientMdl::HandleGetGroup(VPSDKMessage* msg) {
  auto* body = msg->Body<GetGroupMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return RequestOrgTree(body->m_coding, body->m_subType, msg);
}

// The depth travels as subType: kAllLevels for a whole subtree, kOneLevel for a single level, or
// the value given by a GetGroupMsg. A return of 0 means msg now waits for the reply.
int32_t CMSClientMdl::RequestOrgTree(const char* coding, int32_t depth, VPSDKMessage* msg) {
  auto request = dsl::MakeRef<cfl::CFLCUGetOrgTreeRequest>();
  request->id = static_cast<uint32_t>(m_userId);
  request->type = kOrgTreeType;
  request->subType = depth;
  BoundedCopy(request->code, coding);
  // The time is filled in only when the main tree knows a modification time for this coding;
  // otherwise the field keeps its initial value.
  if (DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree())) {
    dsl::DStr modified;
    if (main->GetDepModifyTime(coding, modified) == 0) request->time = std::strtoull(modified.c_str(), nullptr, 10);
  }
  request->compresstype = m_entity->GetTreeCompress() == 1 ? 1 : 0;
  return SendAndWait(std::move(request), msg, NextSequence(), true);
}

// Called for each organisation reply and directly by HandleOrgChange. It answers msg itself only
// when no devices are listed; on a non-zero return it has not answered, so OnGetTreeResponse
// replies with that code.
int32_t CMSClientMdl::RequestDeviceTrees(bool listFlag, VPSDKMessage* msg) {
  auto* change = msg->Body<OrgChangeMsg>();
  auto* group = msg->Body<GetGroupMsg>();
  int32_t issued = 0;
  if (change) {
    ++change->m_orgRepliesDone;
    // A single organisation request is treated like none, because its one reply is also the last.
    // Only with two or more must the empty case below wait for the others.
    issued = change->m_orgRequestsIssued == 1 ? 0 : change->m_orgRequestsIssued;
  }
  DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree());
  const int32_t n = main ? main->GetListedDeviceCount() : 0;
  if (n < 1) {
    // With three requests issued, the first reply without devices has m_orgRepliesDone at 1, so
    // msg stays waiting. Once the count is 3 and no device replies are outstanding, msg is
    // answered.
    const bool morePending = change && issued > 1 &&
                             (change->m_orgRepliesDone < issued || change->m_devTreeRepliesLeft > 0);
    if (!morePending) msg->Reply(0);
    return 0;
  }
  const int32_t mode = m_entity->GetConfigMode();
  const std::vector<int32_t> counts = DeviceTreeBatchCounts(n, mode);
  if (counts.empty()) return 0;
  // Sized to n beforehand because GetListedDeviceIds writes into the array it is given.
  std::vector<dsl::DStr> listed(static_cast<size_t>(n));
  main->GetListedDeviceIds(listed.data(), n);
  const bool compress = m_entity->GetTreeCompress() == 1;

  // In this mode the ids travel in one XML body, so exactly one reply is expected. It is also the
  // one path that uses listFlag.
  if (mode == 1) {
    std::vector<std::string> ids;
    for (const dsl::DStr& id : listed) ids.emplace_back(id.c_str());
    const int32_t rc = SendBodyAndWait(dsl::MakeRef<cfl::CFLCUGetDeviceTreeExRequest>(),
                                       DeviceTreeExXml(m_userId, compress, listFlag, ids), msg, NextSequence());
    if (rc != 0) return rc;
    // Added rather than assigned, because a change can have several organisation replies, each
    // contributing device requests. A group request has a single organisation reply, so its
    // counter is simply set.
    if (change) change->m_devTreeRepliesLeft += 1;
    if (group) group->m_devTreeRepliesLeft = 1;
    return 0;
  }

  // Batches of ids; only batches that went out are counted, so a failed send
  // cannot leave the caller waiting for a reply that never comes.
  int32_t sent = 0;
  int32_t lastError = 0;
  size_t next = 0;
  for (int32_t count : counts) {
    auto request = dsl::MakeRef<cfl::CFLCUGetDeviceTreeRequest>();
    request->id = static_cast<uint32_t>(m_userId);
    request->compresstype = compress ? 1 : 0;
    request->count = count;
    // next runs on across batches: counts of 2 and 1 put ids 0 and 1 in the first request and id 2
    // in the second. The second condition keeps the copy inside listed should the counts add up to
    // more than n.
    for (int32_t i = 0; i < count && next < listed.size(); ++i, ++next) {
      BoundedCopy(request->devid[i], sizeof request->devid[i], listed[next].c_str());
    }
    const int32_t rc = SendAndWait(std::move(request), msg, NextSequence(), true);
    if (rc == 0) {
      ++sent;
    } else {
      lastError = rc;
    }
  }
  if (change) change->m_devTreeRepliesLeft += sent;
  if (group) group->m_devTreeRepliesLeft = sent;
  // A partial failure counts as success: with three batches and one failed send, two replies are
  // awaited and 0 is returned. An error is reported only when nothing went out.
  return sent == 0 ? lastError : 0;
}

// Sorts a tree reply by its operation and by the command of the waiting message. Two pairings load
// a separate tree and answer at once; the rest go into the main tree, where an organisation reply
// triggers device requests and a device reply counts down towards the answer.
void CMSClientMdl::OnGetTreeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* largeBody) {
  auto* group = waiting->Body<GetGroupMsg>();
  auto* change = waiting->Body<OrgChangeMsg>();
  const int32_t waitingType = waiting->GetInnerMsg()->m_cmd;
  const int32_t operation = reply->operation;
  const cfl::HTTPCommon& pdu = reply->pdu();
  const char* text = largeBody ? largeBody : reinterpret_cast<const char*>(pdu.getBody());
  size_t length = static_cast<size_t>(largeBody ? pdu.ContentLength : pdu.getBodyLength());
  // An empty reply is not an error: the requester gets 0, and a group request can recognise the
  // case by m_loaded being 0.
  if (text == nullptr || length == 0 || text[0] == '\0') {
    if (group) group->m_loaded = 0;
    waiting->Reply(0);
    return;
  }
  if (m_entity->GetTreeCompress() == 1 && (operation == kOpOrgTree || operation == kOpDevTreeEx)) {
    std::string_view inflated;
    const int64_t limit = static_cast<int64_t>(m_entity->GetTreeBufferSize()) * kMiB;
    const int32_t rc = m_unpacker.Unpack(text, length, limit, &inflated);
    if (rc != TreeUnpacker::kOk) {
      DSL_LOG_ERR("[PSDK] packed tree not unpacked: %d", rc);
      m_unpacker.Release();
      waiting->Reply(kTreeLoadFailed);
      return;
    }
    DSL_LOG_DEBUG("UncompressData Len:%d", static_cast<int>(inflated.size()));
    // text now points into the unpacked data, which the string_view does not own, so Release has
    // to wait until LoadXml has read it.
    text = inflated.data();
    length = inflated.size();
  }

  // The command matters as well as the operation: the same device reply for another command
  // belongs in the main tree. Clearing first keeps earlier devices out of the result, and a
  // missing tree is answered as a load failure.
  if (operation == kOpDevTree && waitingType == VPSDK_CMD_GET_DEVICES_INFO) {
    DGP::DGroupParser* tree = ParserOf(m_entity->GetDevTree52());
    if (tree) tree->Clear();
    waiting->Reply(tree && tree->LoadXml(text, length, 0) == 0 ? 0 : kTreeLoadFailed);
    return;
  }
  if (operation == kOpOrgTree && waitingType == VPSDK_CMD_GET_DEVICE_LIST) {
    DGP::DGroupParser* tree = ParserOf(m_entity->GetOrgTree51());
    if (tree) tree->Clear();
    waiting->Reply(tree && tree->LoadXml(text, length, 0) == 0 ? 0 : kTreeLoadFailed);
    return;
  }
  DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree());
  if (main == nullptr) {
    waiting->Reply(kTreeLoadFailed);
    return;
  }
  // Change types 9 and 14 asked for the full tree from the root, so the old content goes first.
  // Types 4 and 5 fetch parts, which must be merged into the tree that is there.
  if (operation == kOpOrgTree && change && (change->m_changeType == 9 || change->m_changeType == 14)) main->Clear();
  if (operation == kOpOrgTree && group) {
    main->Clear();
    group->m_loaded = 1;
    // A separate message carries the news to the callback module, because the waiting one is still
    // needed to collect the device replies.
    VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_GET_GROUP);
    if (auto* copy = notice->Body<GetGroupMsg>()) {
      copy->m_cmd = VPSDK_CMD_GET_GROUP;
      copy->m_sequence = group->m_sequence;
      copy->m_firstNumber = group->m_firstNumber;
      copy->m_subType = group->m_subType;
      BoundedCopy(copy->m_coding, group->m_coding);
      copy->m_loaded = 1;
      notice->Post(m_entity->GetMsgCallbackModule(), nullptr, 0);
    }
  }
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

  if (change) {
    // With two batches outstanding the first reply lowers the counter to 1 and returns; the second
    // brings it to 0 and goes on to answer.
    if (--change->m_devTreeRepliesLeft > 0) {
      m_unpacker.Release();
      return;
    }
  } else if (group) {
    // The wait applies to batched replies only; the single kOpDevTreeEx reply completes the
    // request whatever the counter says.
    if (--group->m_devTreeRepliesLeft > 0 && operation == kOpDevTree) {
      m_unpacker.Release();
      return;
    }
  }
  // The lists are requested once per login, after the first tree is complete; HandleNetClose
  // clears the flag.
  if (!m_postTreeListsRequested) {
    RequestServerLists(m_postTreeTypes);
    m_postTreeListsRequested = true;
  }
  waiting->Reply(0);
  m_unpacker.Release();
}

// Each change type either answers msg here or leaves it waiting for tree replies. In the tree
// calls below, the kind argument is 0 for a department, 1 for a device and 2 for a channel.
int32_t CMSClientMdl::HandleOrgChange(VPSDKMessage* msg) {
  auto* body = msg->Body<OrgChangeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::DGroupParser* main = ParserOf(m_entity->GetMainTree());
  DGP::DGroupParser* aux = ParserOf(m_entity->GetAuxTree());
  switch (body->m_changeType) {
    case 1:
    case 3: {
      // "device$coding" entries: devices added to a department.
      if (aux) aux->Clear();
      for (const std::string& entry : Entries(body->m_notice)) {
        const auto [device, coding] = SplitLast(entry);
        // Type 3 touches neither the main nor the auxiliary entries: each device is passed to the
        // server manager in its own message, and msg is answered after the loop.
        if (body->m_changeType == 3) {
          VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ORG_CHANGE);
          auto* copy = notice->Body<OrgChangeMsg>();
          if (copy == nullptr) return -1;
          copy->m_cmd = VPSDK_CMD_ORG_CHANGE;
          copy->m_changeType = 3;
          BoundedCopy(copy->m_notice, device.c_str());
          BoundedCopy(copy->m_deviceId, device.c_str());
          notice->Post(m_entity->GetServerMgrMdl(), nullptr, 0);
          continue;
        }
        if (main) main->AddDepChild(coding.c_str(), 1, device.c_str());
        // The auxiliary tree was cleared above, so it ends up holding just the devices of this
        // notice, filed directly under the root coding.
        if (aux) aux->AddDepChild(kRootCoding, 1, device.c_str());
      }
      if (body->m_changeType == 3) {
        msg->Reply(0);
        return 0;
      }
      return RequestDeviceTrees(true, msg);
    }
    case 2:
    case 11: {
      // "device$to$from" (or "channel$to$from"): moved between departments.
      if (aux) aux->Clear();
      std::string lastDevice;
      for (const std::string& entry : Entries(body->m_notice)) {
        const auto [rest, from] = SplitLast(entry);
        const auto [id, to] = SplitLast(rest);
        std::string device = id;
        if (body->m_changeType == 11 && main) {
          dsl::DStr owner;
          // A channel entry is traced to its owning device for the auxiliary tree; when the lookup
          // fails, the channel id itself is used.
          if (main->GetDeviceIdOfChannelId(dsl::DStr(id.c_str()), owner) == 0) device = owner.c_str();
        } else if (main) {
          main->RemoveDevice(device.c_str());
        }
        if (aux) aux->AddDepChild(kRootCoding, 1, device.c_str());
        // The move needs both departments and a real difference. "dev1$002$001" takes dev1 out of
        // 001 and files it under 002, while "dev1$001$001" changes no department.
        if (main && !to.empty() && !from.empty() && to != from) {
          const int32_t kind = body->m_changeType == 11 ? 2 : 1;
          main->RemoveDepChild(from.c_str(), kind, id.c_str());
          main->AddDepChild(to.c_str(), kind, id.c_str());
        }
        lastDevice = device;
      }
      const int32_t rc = RequestDeviceTrees(true, msg);
      if (body->m_changeType == 2 && !lastDevice.empty()) {
        VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_ORG_CHANGE);
        if (auto* copy = notice->Body<OrgChangeMsg>()) {
          copy->m_cmd = VPSDK_CMD_ORG_CHANGE;
          copy->m_changeType = 2;
          BoundedCopy(copy->m_notice, lastDevice.c_str());
          BoundedCopy(copy->m_deviceId, lastDevice.c_str());
          notice->Post(m_entity->GetServerMgrMdl(), nullptr, 0);
        }
      }
      return rc;
    }
    case 7:
    case 8:
      // Passing false makes a difference only in the single-request mode, where the flag goes into
      // the XML; the batched requests do not carry it.
      return RequestDeviceTrees(false, msg);
    case 9:
    case 14:
      return RequestOrgTree(kRootCoding, kAllLevels, msg);
    case 4:
    case 5: {
      const std::vector<std::string> codings = Entries(body->m_notice);
      int32_t lastError = 0;
      for (const std::string& coding : codings) {
        if (body->m_changeType == 5 && main) {
          // Re-filed in the second department tree under its parent there.
          dsl::DStr parent;
          // The parent is looked up before the removal, while the tree still holds the link. A
          // department without a parent there is filed under its own coding.
          const bool hasParent = main->GetSecondParentDepCoding(coding.c_str(), parent) == 0;
          main->RemoveSecondDepChild(hasParent ? parent.c_str() : coding.c_str(), 0, coding.c_str());
          main->AddSecondDepChild(hasParent ? parent.c_str() : coding.c_str(), 0, coding.c_str());
        }
        // Codings of three characters, such as the root "001", are not filed under a parent. For
        // the others the main tree is asked first and the second department tree only if that
        // fails.
        if (body->m_changeType == 4 && main && coding.size() != 3) {
          dsl::DStr parent;
          if (main->GetParentDepCoding(coding.c_str(), parent) == 0) {
            main->AddDepChild(parent.c_str(), 0, coding.c_str());
          } else if (main->GetSecondParentDepCoding(coding.c_str(), parent) == 0) {
            main->AddSecondDepChild(parent.c_str(), 0, coding.c_str());
          }
        }
        const int32_t rc = RequestOrgTree(coding.substr(0, 255).c_str(), coding == kRootCoding ? kAllLevels : kOneLevel,
                                          msg);
        if (rc == 0) {
          // RequestDeviceTrees compares this count with the replies received, so only requests
          // that went out may be included.
          ++body->m_orgRequestsIssued;
        } else {
          lastError = rc;
        }
      }
      // With nothing issued no reply will arrive, so the outcome is settled here: the last send
      // error if there was one, or an immediate answer of 0 for a notice without entries. If at
      // least one request went out, msg stays waiting.
      if (body->m_orgRequestsIssued == 0) return lastError != 0 ? lastError : (msg->Reply(0), 0);
      return 0;
    }
    case 6:
      for (const std::string& coding : Entries(body->m_notice)) {
        // Leaves only the loop, so msg is still answered when there is no main tree.
        if (main == nullptr) break;
        dsl::DStr parent;
        // A department is removed from the first tree in which a parent is found, main before
        // second; one with no parent in either is passed over.
        if (main->GetParentDepCoding(coding.c_str(), parent) == 0) {
          main->RemoveDepChild(parent.c_str(), 0, coding.c_str());
        } else if (main->GetSecondParentDepCoding(coding.c_str(), parent) == 0) {
          main->RemoveSecondDepChild(parent.c_str(), 0, coding.c_str());
        }
      }
      msg->Reply(0);
      return 0;
    default:
      // Change types without a case are acknowledged with 0, so the sender is not left waiting.
      msg->Reply(0);
      return 0;
  }
}

}  // namespace VPSdk
