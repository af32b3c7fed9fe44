#pragma once
// `CMSTreeLoader`: loads the organisation and device trees of the
// central-management client into the entity's trees. A group request asks for
// the organisation tree (`cuGetOrgTree`), whose reply names the listed
// devices; their details follow in batches of `cuGetDevTree` (or one
// `cuGetDevTreeEx`), and the caller is answered when the last batch is in.
// An organisation change pushed by the server edits the trees and asks again
// for the part it touched. Packed replies (Base64 of a zlib stream) are
// unpacked into buffers kept from an organisation-tree reply to the device
// replies that follow it.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context and the server lists it uses. Threads: the module's worker only;
// the trees lock themselves for the readers on other threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSTree.h"

namespace VPSdk {

// The kinds of an organisation change (VPSDK_CMD_ORG_CHANGE), as the push
// translator sets them and HandleOrgChange serves them.
enum OrgChangeKind : int32_t {
  kOrgChangeNone = 0,                // answered at once
  kOrgDevicesAdded = 1,              // "device$coding": into the department
  kOrgDevicesMoved = 2,              // "device$to$from"
  kOrgDevicesAddedForServers = 3,    // "device$coding": told to the server manager
  kOrgDepartmentsAdded = 4,          // "coding": under its parent, then reloaded
  kOrgDepartmentsRefiled = 5,        // "coding": in the second department tree, then reloaded
  kOrgDepartmentsRemoved = 6,        // "coding"
  kOrgRightsChanged = 7,             // the device trees again (all devices)
  kOrgDevicesChanged = 8,            // the device trees again (all devices)
  kOrgReload = 9,                    // the whole tree from "001"
  kOrgUserChanged = 10,              // answered at once
  kOrgChannelsMoved = 11,            // "channel$to$from"
  kOrgOtherChanged = 12,             // answered at once
  kOrgReloadAll = 14,                // the whole tree from "001"
  kOrgRightsText = 15,               // msg2 alone; answered at once
};

class CMSTreeLoader : private CMSPart {
 public:
  static constexpr int32_t kTreeLoadFailed = 6;
  static constexpr int32_t kOrgTreeType = 13;

  // context, lists: the module's, which outlive the loader.
  CMSTreeLoader(const CMSContext& context, CMSServerLists& lists);
  ~CMSTreeLoader();

  // ---- Requests (worker) ----
  int32_t HandleGetGroup(VPSDKMessage* msg);   // VPSDK_CMD_GET_GROUP
  int32_t HandleOrgChange(VPSDKMessage* msg);  // VPSDK_CMD_ORG_CHANGE
  // The organisation tree of a department (depth -1: all levels).
  int32_t RequestOrgTree(const char* coding, int32_t depth, VPSDKMessage* msg);
  // The details of the listed devices; listFlag: send the ids.
  int32_t RequestDeviceTrees(bool listFlag, VPSDKMessage* msg);

  // ---- Replies (worker) ----
  // `cuGetOrgTree`, `cuGetDevTree` and `cuGetDevTreeEx` replies (status 2xx).
  void OnGetTreeResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body);

  // The trees of a login and its once-per-login lists flag, cleared at
  // logout, connection loss and a hard refusal.
  void ResetForLogin();

  // The group the user last asked to load into the main tree: a lost
  // connection clears the tree, and the reconnection loads this group again
  // before it tells that the connection is back. Forgotten at logout.
  struct LoadedGroup {
    std::string coding;
    int32_t firstNumber = 0;
    int32_t subType = 0;
  };
  const std::optional<LoadedGroup>& LastGroup() const { return m_lastGroup; }
  void ForgetLastGroup() { m_lastGroup.reset(); }

 private:
  // HandleOrgChange by kind.
  int32_t AddDevices(OrgChangeMsg& body, VPSDKMessage* msg);
  int32_t MoveDevices(OrgChangeMsg& body, VPSDKMessage* msg);
  int32_t ReloadDepartments(OrgChangeMsg& body, VPSDKMessage* msg);
  int32_t RemoveDepartments(OrgChangeMsg& body, VPSDKMessage* msg);
  // Tells the server manager that a device moved (kinds 2 and 3).
  int32_t NotifyServerManager(int32_t kind, const std::string& device);

  // OnGetTreeResponse steps: unpack a packed reply; load the subtype-51 and
  // -52 trees (true when the reply was one of theirs); tell the caller of a
  // group that its organisation tree came; count a device reply off.
  bool Unpack(int32_t operation, const char** text, size_t* length, VPSDKMessage* waiting);
  bool LoadSideTree(int32_t operation, const char* text, size_t length, VPSDKMessage* waiting);
  void NotifyGroupLoaded(VPSDKMessage* waiting);
  void FinishDeviceReply(int32_t operation, VPSDKMessage* waiting);
  DGP::DGroupParser* MainTree();

  CMSServerLists& m_lists;
  TreeUnpacker m_unpacker;
  bool m_postTreeListsRequested = false;  // the lists after the first tree of a login
  std::optional<LoadedGroup> m_lastGroup;  // see LastGroup
};

}  // namespace VPSdk
