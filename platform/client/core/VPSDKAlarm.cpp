/*
 * Turns alarm calls into posted messages. A method names its operation type from AlarmOp and gives
 * Post two things: a list of the pointers it cannot do without, and setters that fill the message
 * body. The setters hold the caller's pointers and copy from them when they run: texts by bounded
 * copy, data blocks into owned buffers, records by assignment. TransferAlarm makes its own checks
 * before Post, because it has answers of its own. Nothing is remembered between calls, so a caller
 * that pages through or stops a query has to bring the query's number back itself.
 */
#include "platform/client/core/VPSDKAlarm.h"

#include <cstring>
#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKAlarm.def"

namespace AlarmOp {
// Makes one type per table row, and the methods below pass that type to Post as its template
// argument. A new operation therefore starts as a row in VPSDKAlarm.def; without it the AlarmOp
// name does not exist and the method fails to compile.
VPSDK_ALARM_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace AlarmOp

// Expands the same table a second time, taking kOp from each type made above, so the array has the
// rows in table order and cannot drift from the types.
const FacadeOp VPSDKAlarm::kOperations[] = {
#define ALARM_ROW(slot, Name, type, BodyClass, route, login) AlarmOp::Name::kOp,
    VPSDK_ALARM_OPERATIONS(ALARM_ROW)
#undef ALARM_ROW
};
// Computed from the array, so it follows the table when rows come or go. It has to stay in this
// unit, after the array, where the size is known.
const size_t VPSDKAlarm::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);

namespace {

// A face-family copy of caller data: the length field first takes the
// length; with data, an owned copy one byte longer and, when countTerminator,
// the length counting that byte.
template <class Body>
auto FaceCopy(OwnedBuffer Body::*buffer, int64_t Body::*lengthField, const void* data, uint32_t length,
              bool countTerminator) {
  // Captures by value, but for data that means the pointer and not the bytes: the caller's block
  // must stay valid until the setter has run.
  return [=](auto& body) {
    // The member pointers belong to Body, while the parameter is generic, so the body is cast to
    // Body before they are applied.
    Body& b = static_cast<Body&>(body);
    b.*lengthField = length;
    if (data == nullptr || length == 0) return;
    (b.*buffer).Assign(data, static_cast<int32_t>(length));
    // A 100-byte picture gets a 101-byte copy ending in NUL; the buffer's own length is 100 and
    // this field becomes 101. The length is widened first, so the addition is done in 64 bits.
    if (countTerminator) b.*lengthField = static_cast<int64_t>(length) + 1;
  };
}

// The query condition, copied whole.
template <class Body>
auto Condition(const AlarmQueryCondition* condition) {
  // Dereferences the condition without a test. Callers must therefore also name it in Post's first
  // argument, as the three query methods do, so that a null condition ends the call before this
  // runs.
  return [condition](auto& body) { static_cast<Body&>(body).m_condition = *condition; };
}

}  // namespace

void RegisterAlarmFacade() {
  // The maker builds a new facade for the entity it is given and passes ownership out through the
  // unique_ptr.
  RegisterFacadeMaker(VPSDK_INTERFACE_ALARM, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKAlarm>(e); });
}

VPSDKAlarm::VPSDKAlarm(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_ALARM, entity) {}

// ---- schemes, templates and alarm-type texts (CMS)

int32_t VPSDKAlarm::GetSchemeList(int32_t flag) {
  // Any nonzero flag is sent as 1, so 5 and -1 both become 1 and only 0 stays 0.
  return Post<AlarmOp::GetSchemeList>({}, Set(&GetSchemeListMsg::m_param, flag != 0 ? 1 : 0));
}

int32_t VPSDKAlarm::GetSchemeFile(int32_t schemeId) {
  return Post<AlarmOp::GetSchemeFile>({}, Set(&GetSchemeFileMsg::m_schemeId, schemeId));
}

int32_t VPSDKAlarm::DelSchemeFile(int32_t schemeId, int32_t param) {
  using B = DelSchemeFileMsg;
  return Post<AlarmOp::DelSchemeFile>({}, Set(&B::m_schemeId, schemeId), Set(&B::m_param, param));
}

int32_t VPSDKAlarm::SaveSchemeFile(int32_t schemeId, const char* name, int32_t status, int32_t templateId,
                                   const char* desc, const void* data, uint32_t length, bool flag) {
  using B = SaveSchemeFileMsg;
  return Post<AlarmOp::SaveSchemeFile>(
      {}, Set(&B::m_schemeId, schemeId), Set(&B::m_schemeName, name), Set(&B::m_status, status),
      Set(&B::m_templateId, templateId), Set(&B::m_desc, desc),
      [data, length](B& b) {
        // Assign takes a copy with a NUL after it, so the body does not depend on the caller's
        // block once this has run.
        if (data != nullptr && length != 0) b.m_schemeData.Assign(data, static_cast<int32_t>(length));
        b.m_schemeData.length = static_cast<int32_t>(length);  // the length either way
      },
      Set(&B::m_param, flag ? 1 : 0));
}

int32_t VPSDKAlarm::GetTimeTemplate(int32_t templateId) {
  return Post<AlarmOp::GetTimeTemplate>({}, Set(&TimeTemplateMsg::m_templateId, templateId));
}

// This request and the next two set no fields; the operation type alone tells them apart.
int32_t VPSDKAlarm::GetShowLevelAlarmType() { return Post<AlarmOp::GetShowLevelAlarmType>({}); }
int32_t VPSDKAlarm::GetCustomAlarmType() { return Post<AlarmOp::GetCustomAlarmType>({}); }
int32_t VPSDKAlarm::GetSystemAlarmType() { return Post<AlarmOp::GetSystemAlarmType>({}); }

// ---- subscription and queries (alarm modules)

int32_t VPSDKAlarm::SetAlarmEnable(const char* xml, uint32_t length) {
  using B = SetAlarmEnableMsg;
  // The caller's length is trusted over the text: exactly that many bytes are copied, even past an
  // embedded NUL. For a length of 10 the copy has 11 bytes and the length field says 10, so the
  // terminator is not counted here, unlike in most face requests.
  return Post<AlarmOp::SetAlarmEnable>({xml}, [xml, length](B& b) {
    b.m_alarmXmlLength = static_cast<int32_t>(length);
    b.m_alarmXml.Assign(xml, static_cast<int32_t>(length));  // length + 1 bytes, terminated
  });
}

int32_t VPSDKAlarm::SetAlarmEnableOn(const char* serverId, const char* xml, uint32_t length) {
  using B = SetAlarmEnableMsg;
  // Posts the same operation and body type as SetAlarmEnable. The filled m_serverId is what marks
  // the message as meant for one server, so leaving it out would turn this into the general form.
  return Post<AlarmOp::SetAlarmEnable>({xml, serverId}, [serverId, xml, length](B& b) {
    b.m_alarmXmlLength = static_cast<int32_t>(length);
    b.m_alarmXml.Assign(xml, static_cast<int32_t>(length));
    BoundedCopy(b.m_serverId, serverId);
  });
}

int32_t VPSDKAlarm::SetAlarmAcceptCapacity(int32_t needAlarmType) {
  return Post<AlarmOp::SetAlarmAcceptCapacity>({}, Set(&SetAlarmAcceptCapacityMsg::m_needAlarmType, needAlarmType));
}

int32_t VPSDKAlarm::QueryAlarmCount(const AlarmQueryCondition* condition, int32_t countAlarmType,
                                    const char* planName) {
  using B = QueryAlarmCountMsg;
  // Only the condition is listed as required; planName is handed to its setter without being a
  // reason to refuse the call.
  return Post<AlarmOp::QueryAlarmCount>({condition}, Condition<B>(condition),
                                        Set(&B::m_countAlarmType, countAlarmType), Set(&B::m_planName, planName));
}

int32_t VPSDKAlarm::QueryAlarm(const AlarmQueryCondition* condition, int32_t firstNo, int32_t count,
                               const char* planName) {
  using B = QueryAlarmMsg;
  // firstNo and count select the part of the result to fetch. They go out as given, with no range
  // check here.
  return Post<AlarmOp::QueryAlarm>({condition}, Condition<B>(condition), Set(&B::m_firstNo, firstNo),
                                   Set(&B::m_count, count), Set(&B::m_planName, planName));
}

int32_t VPSDKAlarm::QueryZhAlarm(const AlarmQueryCondition* condition, int32_t alarmType, int32_t dbsn,
                                 int32_t firstNum, int32_t queryCount) {
  using B = QueryZhAlarmMsg;
  return Post<AlarmOp::QueryZhAlarm>({condition}, Condition<B>(condition), Set(&B::m_alarmType, alarmType),
                                     Set(&B::m_dbsn, dbsn), Set(&B::m_firstNum, firstNum),
                                     Set(&B::m_queryCount, queryCount));
}

int32_t VPSDKAlarm::QueryDoorInAndOut(const char* depId, int64_t timeBegin, int64_t timeEnd) {
  using B = QueryDoorInAndOutMsg;
  // Both times are passed on unchanged, and nothing here checks that timeBegin comes before
  // timeEnd.
  return Post<AlarmOp::QueryDoorInAndOut>({}, Set(&B::m_depId, depId), Set(&B::m_timeBegin, timeBegin),
                                          Set(&B::m_timeEnd, timeEnd));
}

int32_t VPSDKAlarm::NotifySchemeInvalidate(int64_t schemeId, int32_t notifyType) {
  using B = NotifySchemeInvalidateMsg;
  return Post<AlarmOp::NotifySchemeInvalidate>({}, Set(&B::m_schemeId, schemeId), Set(&B::m_notifyType, notifyType));
}

int32_t VPSDKAlarm::NotifySchemeInvalidateOn(const char* serverId, int64_t schemeId, int32_t notifyType) {
  using B = NotifySchemeInvalidateMsg;
  // Same operation as NotifySchemeInvalidate, with serverId both required and copied into the
  // body, so that the notice is tied to one server.
  return Post<AlarmOp::NotifySchemeInvalidate>({serverId}, Set(&B::m_schemeId, schemeId),
                                               Set(&B::m_notifyType, notifyType), Set(&B::m_serverId, serverId));
}

int32_t VPSDKAlarm::ConfirmAlarm(const AlarmConfirmRecord* record) {
  // The whole record is assigned into the one the body already holds through m_confirmData, so the
  // body must have that storage ready before the setter runs. The record is listed as required
  // because it is dereferenced here.
  return Post<AlarmOp::ConfirmAlarm>({record}, [record](ConfirmAlarmMsg& b) { *b.m_confirmData = *record; });
}

// ---- face and intelligent alarms (device management; no login test)

int32_t VPSDKAlarm::ExtractFacePic(const char* channelId, int64_t userValue, const void* picture, uint32_t length,
                                   int32_t width, int32_t height) {
  using B = ExtractFacePicMsg;
  // The required list is empty, so a null picture does not stop the request; FaceCopy then leaves
  // the picture buffer as it was.
  return Post<AlarmOp::ExtractFacePic>({}, Set(&B::m_channelId, channelId), Set(&B::m_userValue, userValue),
                                       FaceCopy(&B::m_picData, &B::m_picDataLength, picture, length, true),
                                       Set(&B::m_picWidth, width), Set(&B::m_picHeight, height));
}

int32_t VPSDKAlarm::QueryFaceCount(const char* channelId, int64_t userValue, const void* data, uint32_t length) {
  using B = QueryFaceCountMsg;
  return Post<AlarmOp::QueryFaceCount>({}, Set(&B::m_channelId, channelId), Set(&B::m_userValue, userValue),
                                       FaceCopy(&B::m_faceData, &B::m_faceDataLength, data, length, true));
}

int32_t VPSDKAlarm::QueryFaceData(const char* channelId, int32_t querySequence, int32_t beginNum,
                                  int32_t needCount) {
  using B = QueryFaceDataMsg;
  // querySequence must come from the caller: this facade keeps no list of running queries and
  // cannot tell whether the number belongs to one.
  return Post<AlarmOp::QueryFaceData>({}, Set(&B::m_channelId, channelId), Set(&B::m_querySequence, querySequence),
                                      Set(&B::m_beginNum, beginNum), Set(&B::m_needCount, needCount));
}

int32_t VPSDKAlarm::OperateFaceLib(const char* channelId, int64_t userValue, int32_t operateType, const void* data,
                                   uint32_t length) {
  using B = OperateFaceLibMsg;
  return Post<AlarmOp::OperateFaceLib>({}, Set(&B::m_channelId, channelId), Set(&B::m_userValue, userValue),
                                       Set(&B::m_operateType, operateType),
                                       FaceCopy(&B::m_faceData, &B::m_faceDataLength, data, length, true));
}

int32_t VPSDKAlarm::StopFaceQuery(const char* channelId, int32_t querySequence) {
  using B = StopFaceQueryMsg;
  return Post<AlarmOp::StopFaceQuery>({}, Set(&B::m_channelId, channelId), Set(&B::m_querySequence, querySequence));
}

int32_t VPSDKAlarm::QueryIvsfAlarmCount(const char* channelId, int64_t userValue, int64_t startTime, int64_t endTime,
                                        const char* address, int32_t alarmType) {
  using B = QueryIvsfAlarmCountMsg;
  return Post<AlarmOp::QueryIvsfAlarmCount>({}, Set(&B::m_channelId, channelId), Set(&B::m_userValue, userValue),
                                            Set(&B::m_startTime, startTime), Set(&B::m_endTime, endTime),
                                            Set(&B::m_address, address), Set(&B::m_alarmType, alarmType));
}

int32_t VPSDKAlarm::QueryIvsfAlarmData(const char* channelId, int32_t querySequence, int32_t beginNum,
                                       int32_t needCount) {
  using B = QueryIvsfAlarmDataMsg;
  return Post<AlarmOp::QueryIvsfAlarmData>({}, Set(&B::m_channelId, channelId),
                                           Set(&B::m_querySequence, querySequence), Set(&B::m_beginNum, beginNum),
                                           Set(&B::m_needCount, needCount));
}

int32_t VPSDKAlarm::StopIvsfAlarmQuery(const char* channelId, int32_t querySequence) {
  using B = StopIvsfAlarmQueryMsg;
  return Post<AlarmOp::StopIvsfAlarmQuery>({}, Set(&B::m_channelId, channelId),
                                           Set(&B::m_querySequence, querySequence));
}

int32_t VPSDKAlarm::GetIvsfAlarmPic(const char* channelId, int64_t userValue, const void* data, uint32_t length) {
  using B = GetIvsfAlarmPicMsg;
  // Passes false, so the length field keeps the plain byte count: 100 bytes are announced as 100,
  // although the copy still has a NUL behind them. The other FaceCopy callers announce 101 for the
  // same data.
  return Post<AlarmOp::GetIvsfAlarmPic>({}, Set(&B::m_channelId, channelId), Set(&B::m_userValue, userValue),
                                        FaceCopy(&B::m_picData, &B::m_picDataLength, data, length, false));
}

// ---- the client's own alarms

int32_t VPSDKAlarm::ClientAlarmToServer(const char* channelId, int32_t alarmType, int32_t alarmStatus,
                                        int64_t alarmTime, const char* message) {
  using B = ClientAlarmToServerMsg;
  return Post<AlarmOp::ClientAlarmToServer>({}, Set(&B::m_channelId, channelId), Set(&B::m_alarmType, alarmType),
                                            Set(&B::m_alarmStatus, alarmStatus), Set(&B::m_alarmTime, alarmTime),
                                            Set(&B::m_message, message));
}

int32_t VPSDKAlarm::RequestAlarm(const RequestAlarmRecord* r) {
  // The message is cut to 63 characters: the server manager only looks for
  // the talk kinds in it.
  constexpr int kMessageCopy = 64;
  return Post<AlarmOp::RequestAlarm>({r}, [r](RequestAlarmMsg& b) {
    b.m_channelNo = r->channelNo;
    BoundedCopy(b.m_requestChannelId, r->requestChannelId);
    // The record has a single channel id, and it fills both channel fields of the body.
    BoundedCopy(b.m_channelId, r->requestChannelId);
    BoundedCopy(b.m_deviceId, r->deviceId);
    b.m_alarmType = r->alarmType;
    b.m_alarmStatus = r->alarmStatus;
    b.m_alarmLevel = r->alarmLevel;
    b.m_alarmTime = r->alarmTime;
    b.m_devType = r->devType;
    // This form takes its limit from kMessageCopy and not from the field, so m_message must have
    // room for 64 bytes. A message of 100 characters keeps its first 63 and a NUL.
    BoundedCopy(b.m_message, kMessageCopy, r->message);
    b.m_gpsType = r->gpsType;
    BoundedCopy(b.m_picPath, r->picPath);
  });
}

int32_t VPSDKAlarm::TransferAlarm(const TransferAlarmRecord* r) {
  // Tested first because the later checks read the record. A null record therefore gives 52 even
  // when nobody is logged in.
  if (r == nullptr) return kNoRecord;
  // Tested before the data check, so a call without a login gets -1 even if its data is missing
  // too.
  if (!LoggedIn()) return -1;
  // Announced data without a pointer: nothing is posted, no sequence taken.
  if ((r->alarmDataLength > 0 && r->alarmData == nullptr) || (r->picDataLength > 0 && r->picData == nullptr)) {
    // For example, alarmDataLength 20 with a null alarmData ends here, while length 0 with a null
    // pointer goes on and is posted without data.
    return kAlarmDataMissing;
  }
  // The required list is empty because the record has already been tested above.
  return Post<AlarmOp::TransferAlarm>({}, [r](ADSTransferAlarmMsg& b) {
    BoundedCopy(b.m_cameraId, r->cameraId);
    BoundedCopy(b.m_deviceName, r->deviceName);
    BoundedCopy(b.m_channelName, r->channelName);
    b.m_alarmType = r->alarmType;
    b.m_channelAlarmType = r->channelAlarmType;
    b.m_alarmStatus = r->alarmStatus;
    b.m_alarmTime = r->alarmTime;
    b.m_deviceType = r->deviceType;
    BoundedCopy(b.m_coding, r->coding);
    b.m_alarmLevel = r->alarmLevel;
    BoundedCopy(b.m_message, r->message);
    BoundedCopy(b.m_alarmId, r->alarmId);
    // A positive length is known to have a pointer by now, thanks to the check before Post.
    if (r->alarmDataLength > 0) b.m_alarmData.Assign(r->alarmData, r->alarmDataLength);
    // A negative length is sent as 0 with no data, so -5 never reaches the body. The terminator
    // that Assign adds is not counted.
    b.m_alarmDataLength = r->alarmDataLength > 0 ? r->alarmDataLength : 0;
    if (r->picDataLength > 0) b.m_picData.Assign(r->picData, r->picDataLength);
    b.m_picDataLength = r->picDataLength > 0 ? r->picDataLength : 0;
    b.m_subValue2 = r->subValue2;
    b.m_subValue1 = r->subValue1;
    b.m_dstId = r->dstId;
    BoundedCopy(b.m_transferUserName, r->transferUserName);
    b.m_handle = r->handle;
    BoundedCopy(b.m_alarmChkMessage, r->alarmChkMessage);
  });
}

int32_t VPSDKAlarm::SetAlarmPicPath(const char* alarmId, const char* picPath) {
  using B = AlarmPicPathMsg;
  return Post<AlarmOp::SetAlarmPicPath>({}, Set(&B::m_alarmId, alarmId), Set(&B::m_picPath, picPath));
}

int32_t VPSDKAlarm::QueryAllUserExtInfo() { return Post<AlarmOp::QueryAllUserExtInfo>({}); }

int32_t VPSDKAlarm::SendAppAlarm(const char* text) {
  return Post<AlarmOp::SendAppAlarm>({}, [text](SendAppAlarmMsg& b) {
    // The text lives behind a pointer, so the array form of BoundedCopy cannot deduce its size and
    // the limit is given explicitly. Longer texts are cut to kBufferBytes - 1 characters.
    BoundedCopy(b.m_appAlarmText.get(), SendAppAlarmMsg::kBufferBytes, text);
  });
}

}  // namespace VPSdk
