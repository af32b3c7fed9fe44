#pragma once
// `CMSPushTranslator`: turns what the central management server pushes as
// CFL requests into the client's messages: the coded function messages
// (`cuFunMessage`, one row per code in CMSPushedCodes.def, whose notice body
// is filled by a copy table over the message's field descriptors), the changed
// channel rights (`notify`), a new calibration file (`MCaliInfoNotify`), a
// video another user shares (`funShareVideo`) and a device's 3G data flow
// (`TrafficMsg`). Most become notices for the callback module; organisation
// changes and reloads become work for the module itself (answered to the
// callback module), stream exceptions go to the transit module, server
// registrations to the server lists. Pushes are never answered on the wire.
//
// Ownership: a part of the module (`CMSClientMdl`), which owns it with the
// context and the server lists it uses. Threads: the module's worker only.
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSContext.h"
#include "platform/client/cms/CMSPushedCodes.def"
#include "platform/client/core/VPSDKCmd.h"

namespace VPSdk {

struct NoticeCopy;

#define CMS_PUSHED_CODE_ENUM(name, code, notice, fill, arg, copy) name = code,
enum class PushedCode : uint16_t { CMS_PUSHED_CODES(CMS_PUSHED_CODE_ENUM) };
#undef CMS_PUSHED_CODE_ENUM

class CMSPushTranslator : private CMSPart {
 public:
  // context, lists: the module's, which outlive the translator.
  CMSPushTranslator(const CMSContext& context, CMSServerLists& lists);

  // ---- Pushed requests (worker) ----
  // `cuFunMessage`: the row of its code fills and posts. 0, or -1 when a
  // message could not be made or posted.
  int32_t OnMessageRequest(cfl::CFLCUMessageRequest* request);
  // `notify`: channel rights; loads the tree, then one notice.
  int32_t OnChannelRightNotify(cfl::CFLMessage* request, const char* body);
  // `MCaliInfoNotify`: the new calibration file's name.
  int32_t OnMCaliInfoNotify(cfl::CFLMessage* request, const char* body);
  // `funShareVideo`: the videos another user shares.
  int32_t OnFunShareVideo(cfl::CFLMessage* request, const char* body);
  // Changed information groups: their records in a VPSDK_CMD_VSST_GROUP_CHANGED
  // notice. -1 for a notice that does not decode or holds no records.
  int32_t OnNotifyInformation(cfl::CFLMessage* request, const char* body);
  // `TrafficMsg`: a device's 3G data flow becomes VPSDK_CMD_DEV3_G_FLOW_INFO
  // with the payload; other kinds are dropped. -1 for a body that does not read.
  int32_t OnTrafficMsg(cfl::CFLMessage* request, const char* body);
  // A device's recording uploaded to the platform: its camera, times and
  // results as the record upload result notice.
  int32_t OnRecordUploadResult(cfl::CFLMessage* request);

  // The organisation-change work of a code: VPSDK_CMD_ORG_CHANGE to the
  // module, or a tree notice for the second group's entries.
  int32_t OnOrgChangeNotice(cfl::CFLCUMessageRequest* request, int32_t code);
  // After a change of the user's organisation: the module fetches the
  // user's organisation file (VPSDK_CMD_USER_ORG_INFO to itself, answered to
  // the callback module). 0 for the codes that need none.
  int32_t RequestUserOrgInfo(cfl::CFLCUMessageRequest& request);

 private:
  struct PushedCodeRow;
  using Fill = int32_t (CMSPushTranslator::*)(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  struct PushedCodeRow {
    PushedCode code;
    uint32_t notice;  // the VPSDK_CMD_ type the row creates, 0 for none
    Fill fill;
    int32_t arg;
    const NoticeCopy* copy;  // what the notice's body takes from the message; null for none
  };
  static const PushedCodeRow* RowOf(int32_t code);

  // Fill functions of the rows (CMSPushedCodes.def).
  int32_t OrgChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t OrgChangeAs(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t ModifyLeader(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t ModifyOrg(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t StreamException(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t BareNotice(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t ServerRegistered(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t FtpConfigChanged(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t CustomerInfo(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  // A customer added or changed: the module asks for its record itself.
  int32_t CustomerInfoQuery(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t UpdateSleep(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t ReloadTree(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  int32_t ParkingLotChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  // Domains added, removed or changed: the kind and the ids msg1 lists.
  int32_t DomainChange(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);
  // A notice of the row's type whose body is the row's copy of the message.
  int32_t CopiedNotice(cfl::CFLCUMessageRequest& request, const PushedCodeRow& row);

  // A notice of the type whose body copy fills from request, arg going to the
  // copy's arg member. -1 when the body could not be made or filled.
  int32_t PostCopied(uint32_t type, const NoticeCopy* copy, cfl::CFLCUMessageRequest& request, int32_t arg,
                     bool withSequence);
  // Code 1's own notices: the leader notice, then the messaging-user notice
  // when the change names this user.
  void NotifyModifyLeader();
  int32_t OnNotifyModifyIMUser(cfl::CFLCUMessageRequest& request);
  // A VPSDK_CMD_ORG_CHANGE to the module, answered to the callback module.
  int32_t PostOrgChange(int32_t kind, const std::string& text, bool flag);
  // A request of `msg`'s type to the module, answered to the callback module
  // (its return stack cleared first when asked).
  int32_t PostToSelf(VPSDKMessage* msg, int32_t clearStack);

  CMSServerLists& m_lists;
};

}  // namespace VPSdk
