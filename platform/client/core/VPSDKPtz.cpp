/*
 * Turns each pan-tilt-zoom or channel-control call into one message posted through the
 * table-driven base class. A method names its row type from PtzOp, lists the arguments that must
 * not be null, and passes setters that fill the row's body class. The same row list builds both
 * the PtzOp types and kOperations, so the two cannot drift apart. PtzLockCamera alone chooses its
 * route for each call, through PostTo. The methods do no work on the answer; they hand back what
 * the base returns.
 */
#include "platform/client/core/VPSDKPtz.h"

#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKPtz.def"

namespace PtzOp {
// Declares one type in PtzOp for each row of the list. Post takes such a type as its template
// argument, so a method that names an operation without a row does not compile.
VPSDK_PTZ_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace PtzOp

// PTZ_ROW takes all six columns of a row but uses just the name, to pick up the kOp constant of
// the type declared above. The entries follow the order of the rows, so moving a row in the list
// moves it here too.
const FacadeOp VPSDKPtz::kOperations[] = {
#define PTZ_ROW(slot, Name, type, BodyClass, route, login) PtzOp::Name::kOp,
    VPSDK_PTZ_OPERATIONS(PTZ_ROW)
#undef PTZ_ROW
};
// Computed here because the header declares the array without a bound, and sizeof needs the
// complete type. A new row changes the count with no edit to this line.
const size_t VPSDKPtz::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

namespace {

// What the lock request carries as the entity's value (not sent).
constexpr int32_t kEntityValue = 5;
// The lock mode held by the CMS rather than the device.
constexpr int32_t kCmsLockMode = 2;
// The direction code of slot 23.
constexpr int32_t kDirection35 = 35;
// Control-output commands: switch on, switch off.
constexpr int32_t kOutputOn = 1;
// Off is 2 and not 0, so a caller's zero flag has to be translated before it goes into the body;
// see PtzCtrlOut.
constexpr int32_t kOutputOff = 2;

// A text of the caller's length into an owned buffer of length + 1 bytes.
template <class Body>
auto OwnedText(OwnedBuffer Body::*buffer, const char* text, uint32_t length) {
  // The closure holds the pointer and not the characters, so it has to run while the caller's text
  // is still alive. The cast to Body& lets the member pointer work on whatever body type the
  // setter is given, as long as that type converts to Body.
  return [buffer, text, length](auto& body) {
    (static_cast<Body&>(body).*buffer).AssignText(text, static_cast<int32_t>(length));
  };
}

}  // namespace

// The lambda captures nothing and builds a new facade for the entity it is given. The unique_ptr
// passes ownership to whoever calls the maker.
void RegisterPtzFacade() {
  RegisterFacadeMaker(VPSDK_INTERFACE_PTZ, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKPtz>(e); });
}

// The interface number must be the one the maker is registered under, because callbacks are
// matched to answers by interface.
VPSDKPtz::VPSDKPtz(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_PTZ, entity) {}

// ---- movement and lens

int32_t VPSDKPtz::PtzDirection(int32_t command, const char* channelId, int32_t step, int32_t stop, const char* sn) {
  using B = PtzDirectionMsg;
  // The braces hold the arguments that must not be null; the setters after them each write one
  // body field. The sn argument is not in the braces, so leaving it out does not stop the post.
  return Post<PtzOp::PtzDirection>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_direct, command),
                                   Set(&B::m_step, step), Set(&B::m_stop, stop), Set(&B::m_sn, sn));
}

int32_t VPSDKPtz::PtzCameraOperation(int32_t command, const char* channelId, int32_t step, int32_t stop,
                                     const char* sn) {
  using B = PtzCameraOperationMsg;
  // One command decides two body fields, the operation and its type, so a lambda calls
  // SetCameraOperation instead of a plain Set for each field.
  return Post<PtzOp::PtzCameraOperation>(
      {channelId}, Set(&B::m_channelId, channelId),
      [command](B& b) { SetCameraOperation(b.m_operation, b.m_operationType, command); }, Set(&B::m_step, step),
      Set(&B::m_stop, stop), Set(&B::m_sn, sn));
}

int32_t VPSDKPtz::PtzSit(const char* channelId, int32_t x, int32_t y, int32_t z, int32_t extend, const char* sn) {
  using B = PtzSitMsg;
  return Post<PtzOp::PtzSit>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_pointX, x),
                             Set(&B::m_pointY, y), Set(&B::m_pointZ, z), Set(&B::m_extend, extend),
                             Set(&B::m_sn, sn));
}

int32_t VPSDKPtz::PtzLockCamera(const char* channelId, int32_t command, int32_t mode) {
  using B = PtzLockCameraMsg;
  // The route depends on an argument, so the call names it instead of relying on the row. Mode 2
  // selects Central; modes 0, 1 or 3 select ServerMgr. The mode is written into the body on both
  // routes.
  return PostTo<PtzOp::PtzLockCamera>(mode == kCmsLockMode ? FacadeRoute::Central : FacadeRoute::ServerMgr,
                                      {channelId}, Set(&B::m_channelId, channelId), Set(&B::m_command, command),
                                      Set(&B::m_lockMode, mode), Set(&B::m_entityValue, kEntityValue));
}

int32_t VPSDKPtz::PtzOpenOper19(const char* channelId, int32_t open) {
  using B = PtzOpenOperMsg;
  // PtzOpenOper19, 20 and 21 share one body class and differ in the row and in m_operCode. The
  // literal has to agree with the row named in the template argument, since nothing here ties the
  // two together.
  return Post<PtzOp::PtzOpenOper19>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_open, open),
                                    Set(&B::m_operCode, 19));
}

int32_t VPSDKPtz::PtzOpenOper20(const char* channelId, int32_t open) {
  using B = PtzOpenOperMsg;
  return Post<PtzOp::PtzOpenOper20>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_open, open),
                                    Set(&B::m_operCode, 20));
}

int32_t VPSDKPtz::PtzOpenOper21(const char* channelId, int32_t open) {
  using B = PtzOpenOperMsg;
  // Built like PtzOpenOper19, with its own row and the code 21.
  return Post<PtzOp::PtzOpenOper21>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_open, open),
                                    Set(&B::m_operCode, 21));
}

int32_t VPSDKPtz::PtzDirection35(const char* channelId, int32_t step, int32_t stop) {
  using B = PtzDirectionMsg;
  // The direction is fixed, and stop is reduced to 0 or 1: a stop of 3 is written as 1, and a stop
  // of 0 or -1 as 0. PtzDirection, which fills the same body class, writes stop as given.
  return Post<PtzOp::PtzDirection35>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_step, step),
                                     Set(&B::m_direct, kDirection35), Set(&B::m_stop, stop > 0 ? 1 : 0));
}

int32_t VPSDKPtz::PtzDirectionStep(int32_t command, const char* channelId, int32_t step) {
  using B = PtzDirectionMsg;
  // Shares PtzDirectionMsg with PtzDirection but sets neither m_stop nor m_sn, so those two keep
  // the values the body was constructed with.
  return Post<PtzOp::PtzDirectionStep>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_direct, command),
                                       Set(&B::m_step, step));
}

// ---- presets, tasks and cruises

int32_t VPSDKPtz::QueryPtzPoint(const char* channelId) {
  // This query and the next two take the same single argument; the row and the body class are what
  // set them apart, so both must be changed together.
  return Post<PtzOp::QueryPtzPoint>({channelId}, Set(&PtzPointQueryMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryPtzPointEx(const char* channelId) {
  return Post<PtzOp::QueryPtzPointEx>({channelId}, Set(&PtzPointQueryEXMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryTimePtzPoint(const char* channelId) {
  return Post<PtzOp::QueryTimePtzPoint>({channelId}, Set(&TimePtzPointQueryMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::PtzPrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* name) {
  using B = PtzPrePointOperMsg;
  // The caller's name goes into the field called m_filename, as it does in PtzTimePrePointOper and
  // SetPrePointTime.
  return Post<PtzOp::PtzPrePointOper>({channelId}, Set(&B::m_pointType, pointType), Set(&B::m_channelId, channelId),
                                      Set(&B::m_point, point), Set(&B::m_filename, name));
}

int32_t VPSDKPtz::SetPtzTimeTask(const char* channelId, const char* text) {
  using B = PtzTimeTaskSetMsg;
  return Post<PtzOp::SetPtzTimeTask>({channelId}, Set(&B::m_channelId, channelId), [text](B& b) {
    // Keeps at most kTaskTextLen - 1 characters; substr leaves a shorter text whole. The null test
    // comes first because a std::string must not be built from a null pointer, and a null text is
    // sent as an empty document.
    b.m_document = text ? std::string(text).substr(0, kTaskTextLen - 1) : std::string();
  });
}

int32_t VPSDKPtz::QueryPtzTimeTask(const char* channelId) {
  return Post<PtzOp::QueryPtzTimeTask>({channelId}, Set(&PtzTimeTaskQueryMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::PtzTimePrePointOper(int32_t pointType, const char* channelId, int32_t point, const char* begin,
                                      const char* end, const char* name) {
  using B = PtzTimePrePointOperMsg;
  return Post<PtzOp::PtzTimePrePointOper>({channelId}, Set(&B::m_pointType, pointType),
                                          Set(&B::m_channelId, channelId), Set(&B::m_point, point),
                                          Set(&B::m_begintime, begin), Set(&B::m_endtime, end),
                                          Set(&B::m_filename, name));
}

int32_t VPSDKPtz::SetPrePointTime(const char* channelId, int32_t point, const char* name, const char* begin,
                                  const char* end) {
  using B = SetPrePointTimeMsg;
  // Fills the same point, name and time fields as PtzTimePrePointOper, but has no point type to
  // set.
  return Post<PtzOp::SetPrePointTime>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_point, point),
                                      Set(&B::m_filename, name), Set(&B::m_begintime, begin),
                                      Set(&B::m_endtime, end));
}

int32_t VPSDKPtz::QueryPtzCruise(const char* channelId, int32_t cruiseId) {
  using B = PtzCruiseQueryMsg;
  return Post<PtzOp::QueryPtzCruise>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_cruiseId, cruiseId));
}

int32_t VPSDKPtz::SavePtzCruise(const char* channelId, const char* text, uint32_t length) {
  using B = PtzSaveCruiseMsg;
  // The text and its length travel in two fields that must agree, so both come from the same
  // argument. A length of 10 gives an 11-byte buffer and 10 in m_cruiseTextLength.
  return Post<PtzOp::SavePtzCruise>({channelId}, Set(&B::m_channelId, channelId),
                                    OwnedText(&B::m_cruiseText, text, length), Set(&B::m_cruiseTextLength, length));
}

// Fills the same body class as SavePtzCruise. Without the last setter the body would still carry
// the command of SavePtzCruise while the row is that of the Ex operation.
int32_t VPSDKPtz::SavePtzCruiseEx(const char* channelId, const char* text, uint32_t length) {
  using B = PtzSaveCruiseMsg;
  // The body of type 210 is built as the 209 body; the type is written back.
  return Post<PtzOp::SavePtzCruiseEx>({channelId}, Set(&B::m_channelId, channelId),
                                      OwnedText(&B::m_cruiseText, text, length),
                                      Set(&B::m_cruiseTextLength, length),
                                      [](B& b) { b.m_cmd = VPSDK_CMD_PTZ_SAVE_CRUISE_EX; });
}

// ---- outputs, alarm inputs and status

int32_t VPSDKPtz::PtzCtrlOut(const char* channelId, int32_t flag, int32_t altCommand, int32_t type) {
  using B = PtzCtrlOutMsg;
  // The flag becomes a command code: 0 is written as 2 (off), and 1 or any other non-zero value as
  // 1 (on). The altCommand argument is a separate field and is not translated.
  return Post<PtzOp::PtzCtrlOut>({channelId}, Set(&B::m_channelId, channelId),
                                 Set(&B::m_command, flag != 0 ? kOutputOn : kOutputOff),
                                 Set(&B::m_altCommand, altCommand), Set(&B::m_type, type));
}

int32_t VPSDKPtz::PtzCtrlOutByDevice(const char* deviceId, int32_t outputNo, int32_t flag) {
  using B = PtzCtrlOutMsg;
  // Uses the body class of PtzCtrlOut, but addresses the output by device id and number. The
  // channel id, altCommand and type fields are not set here.
  return Post<PtzOp::PtzCtrlOutByDevice>({deviceId}, Set(&B::m_deviceId, deviceId), Set(&B::m_channelNo, outputNo),
                                         Set(&B::m_command, flag != 0 ? kOutputOn : kOutputOff));
}

int32_t VPSDKPtz::QueryPtzStatus(const char* channelId) {
  using B = PtzStatusQueryMsg;
  // The required list is empty, so a null channel id does not stop this post as it does in the
  // other channel queries. The id is written to two fields of the body.
  return Post<PtzOp::QueryPtzStatus>({}, Set(&B::m_statusChannelId, channelId), Set(&B::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryAlarmIn(const char* channelId, int32_t wholeDevice) {
  using B = QueryAlarmInMsg;
  // The channel id stays required even when wholeDevice is set.
  return Post<PtzOp::QueryAlarmIn>({channelId}, Set(&B::m_channelId, channelId),
                                   Set(&B::m_wholeDevice, wholeDevice));
}

int32_t VPSDKPtz::SetAlarmInEnable(const char* channelId, int32_t enable, int32_t wholeDevice) {
  using B = AlarmInEnableMsg;
  return Post<PtzOp::SetAlarmInEnable>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_enable, enable),
                                       Set(&B::m_wholeDevice, wholeDevice));
}

int32_t VPSDKPtz::QueryPtzSitInfo(const char* channelId) {
  // The reply integers start cleared (the constructor's zeros).
  return Post<PtzOp::QueryPtzSitInfo>({channelId}, Set(&QueryPtzSitInfoMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryNVRChnlStatusInfo(const char* deviceId) {
  // The required id is a device id here, and the body keeps it in m_nvrDeviceId instead of
  // m_deviceId.
  return Post<PtzOp::QueryNVRChnlStatusInfo>({deviceId},
                                             Set(&QueryNVRChnlStatusInfoMsg::m_nvrDeviceId, deviceId));
}

int32_t VPSDKPtz::SubscribePtzSitInfo(const char* channelId, int32_t subFlag) {
  using B = SubPtzSitInfoMsg;
  // The flag is forwarded as given and no record of subscriptions is kept here, so a repeated call
  // simply posts again.
  return Post<PtzOp::SubscribePtzSitInfo>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_subFlag, subFlag));
}

int32_t VPSDKPtz::QueryAlarmOut(const char* channelId, int32_t broadCast) {
  using B = QueryAlarmOutMsg;
  return Post<PtzOp::QueryAlarmOut>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_broadCast, broadCast));
}

int32_t VPSDKPtz::QueryDeviceClusterStatus(const char* deviceId) {
  return Post<PtzOp::QueryDeviceClusterStatus>({deviceId}, Set(&QueryDeviceClusterStatusMsg::m_deviceId, deviceId));
}

// ---- focus, views, fish-eye, lot points and JSON

int32_t VPSDKPtz::FocusControl(const char* channelId, int32_t control, float zoom, float focus) {
  using B = FocuseControlMsg;
  // Both zoom and focus are written whatever the control value is; the facade does not choose
  // between them.
  return Post<PtzOp::FocusControl>({channelId}, Set(&B::m_channelId, channelId), Set(&B::m_focuseControl, control),
                                   Set(&B::m_zoom, zoom), Set(&B::m_focus, focus));
}

int32_t VPSDKPtz::QueryFocusControlStatus(const char* channelId) {
  return Post<PtzOp::QueryFocusControlStatus>({channelId}, Set(&QueryFocusControlStatue::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryChannelViewInfo(const char* channelId) {
  return Post<PtzOp::QueryChannelViewInfo>({channelId}, Set(&QueryChannelViewInfoMsg::m_channelId, channelId));
}

int32_t VPSDKPtz::QueryDeviceViewInfo(const char* deviceId) {
  return Post<PtzOp::QueryDeviceViewInfo>({deviceId}, Set(&QueryDeviceViewInfoMsg::m_deviceId, deviceId));
}

int32_t VPSDKPtz::SetChannelViewInfo(const char* channelId, int32_t viewAzimuth) {
  using B = SetChannelViewInfoMsg;
  return Post<PtzOp::SetChannelViewInfo>({channelId}, Set(&B::m_channelId, channelId),
                                         Set(&B::m_viewAzimuth, viewAzimuth));
}

int32_t VPSDKPtz::QueryLotPoints(const char* text, uint32_t length) {
  using B = LotPointsQueryMsg;
  // There is no channel or device argument, so the text itself is the required one. Its length is
  // used twice, for the copied buffer and for the length field.
  return Post<PtzOp::QueryLotPoints>({text}, OwnedText(&B::m_queryText, text, length),
                                     Set(&B::m_queryTextLength, length));
}

int32_t VPSDKPtz::SetFishEyeInfo(const char* deviceId, int32_t channel, int32_t mountMode, int32_t calibrateMode) {
  using B = FishEyeSetInfoMsg;
  return Post<PtzOp::SetFishEyeInfo>({deviceId}, Set(&B::m_deviceId, deviceId), Set(&B::m_fishEyeChannel, channel),
                                     Set(&B::m_mountMode, mountMode), Set(&B::m_calibrateMode, calibrateMode));
}

int32_t VPSDKPtz::FishEyeControl(const char* deviceId, int32_t channel, int32_t command, int32_t windowId,
                                 int32_t param1) {
  using B = FishEyeControlMsg;
  // The device id picks the device and the channel number is a separate field, as in
  // SetFishEyeInfo. The remaining integers are all of one type, so a swapped pair would compile
  // unnoticed.
  return Post<PtzOp::FishEyeControl>({deviceId}, Set(&B::m_deviceId, deviceId), Set(&B::m_fishEyeChannel, channel),
                                     Set(&B::m_fishEyeCommand, command), Set(&B::m_windowId, windowId),
                                     Set(&B::m_param1, param1));
}

int32_t VPSDKPtz::SendGeneralJsonToDms(const char* jsonText, const char* deviceId) {
  using B = GeneralJsonSendToDMSMsg;
  // The JSON text is what must not be null, which protects the plain assignment in the lambda. The
  // device id is not in the required list.
  return Post<PtzOp::SendGeneralJsonToDms>({jsonText}, [jsonText](B& b) { b.m_json = jsonText; },
                                           Set(&B::m_deviceId, deviceId));
}

}  // namespace VPSdk
