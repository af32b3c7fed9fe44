/*
 * Turns client commands for alarms, burners, lens control, searches and face work into server
 * requests, and writes the replies back into the message that is waiting for them. A table keyed
 * by command holds one sender per command; SendFamilyRequest looks the command up, and the sender
 * fills a request from the message's typed body, with FieldFit refusing numbers a wire field
 * cannot hold. OnFamilyReply picks its handling by the reply's operation number, stores what it
 * can read and answers the waiter. Searches span several commands: the start's reply yields a
 * sequence or session that the page and stop requests must carry back with its bits unchanged.
 */
#include "platform/client/dms/DMSFamilyRows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSClientSession.h"
#include "platform/client/core/FieldFit.h"
#include "platform/protocol/alarm/AlarmHostMessages.h"
#include "platform/protocol/alarm/AlarmReportMessages.h"
#include "platform/protocol/alarm/IvsMessages.h"
#include "platform/protocol/case/BurnRecordMessages.h"
#include "platform/protocol/case/BurnerMessages.h"
#include "platform/protocol/case/EncodePlanMessages.h"
#include "platform/protocol/devices/SettingMessages.h"
#include "platform/protocol/live/PtzMessages.h"
#include "platform/protocol/live/AlarmMessages.h"
#include "platform/protocol/recording/PtzConfigMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/site/PeopleCountMessages.h"
#include "platform/protocol/traffic/FaceMessages.h"

namespace VPSdk {

namespace {

// These are the values a reply carries in its operation field, and OnFamilyReply switches on them.
// They are numbered apart from the VPSDK_CMD_ values that key the send table, so a new command
// whose reply is to be read here needs an entry in the table and a case in the switch.
constexpr int32_t kOpControlOut = 115;
constexpr int32_t kOpTracker = 176;
constexpr int32_t kOpAlarm = 62;
constexpr int32_t kOpControlAlarmHost = 2158;
constexpr int32_t kOpIvsRule = 148;
constexpr int32_t kOpStartPersonCount = 329;
constexpr int32_t kOpPersonCountPage = 330;
constexpr int32_t kOpStopPersonCount = 331;
constexpr int32_t kOpBurnerInfo = 2069;
constexpr int32_t kOpBurnerState = 2070;
constexpr int32_t kOpControlBurner = 2071;
constexpr int32_t kOpGetEncodePlan = 2074;
constexpr int32_t kOpBurnRecordFormat = 2098;
constexpr int32_t kOpStartFindIvsf = 2182;
constexpr int32_t kOpDoFindIvsf = 2183;
constexpr int32_t kOpStopFindIvsf = 2184;
constexpr int32_t kOpIvsfPicture = 2185;
constexpr int32_t kOpStartFindFace = 2129;
constexpr int32_t kOpDoFindFace = 2130;
constexpr int32_t kOpStopFindFace = 2131;
constexpr int32_t kOpDetectFace = 2132;
constexpr int32_t kOpFocusValue = 2162;
constexpr const char* kOsdFileName = "OSDSET";  // the file name an OSD setting is stored under
constexpr int32_t kFaceLibBatch = 3;             // the library operation the server knows as 1
// The longest device id, in characters, that is copied into a burner entry: an id of 40 characters
// is cut to its first 31.
constexpr size_t kBurnerDeviceMax = 31;

using RowSender = std::function<int32_t(DMSClientSession&, VPSDKMessage*)>;

// The device id and channel number of a channel id: the tree's, or the
// id's own parts when the tree does not know it.
ResolvedChannel ChannelOf(DMSClientSession& session, const char* channelId) {
  ResolvedChannel ch;
  if (session.ResolveChannel(channelId, false, nullptr, &ch)) return ch;
  GetDeviceIdFromCameraId(channelId, &ch.deviceId);
  const int32_t channel = GetChannelNoFromCameraId(channelId);
  // An id that yields a negative channel number falls back to channel 0; the plain cast would turn
  // -1 into channel 4294967295.
  ch.channelNo = static_cast<uint32_t>(channel < 0 ? 0 : channel);
  return ch;
}

// The device of a face or intelligent-alarm request: the one the server
// manager wrote, else the channel's.
std::string FaceDevice(const FaceBaseMsg& b, const ResolvedChannel& ch) {
  // A zero first byte is what marks the server manager's field as unwritten. A written one is read
  // up to its terminating zero, so m_deviceId has to be terminated.
  return b.m_deviceId[0] != 0 ? std::string(b.m_deviceId) : ch.deviceId;
}

// A reply's body: the separately collected one when there is one, else the PDU's.
struct ReplyBody {
  const char* text;
  int32_t size;
};
// The result only borrows its text, either from the collected body or from the reply's PDU, so it
// must not be used after that buffer is gone. The choice rests on the pointer alone: a collected
// body that is not null but has length 0 still wins over the PDU's.
ReplyBody BodyOf(cfl::CFLMessage* reply, const char* body, int32_t length) {
  if (body != nullptr) return {body, length};
  return {reinterpret_cast<const char*>(reply->pdu().getBody()), reply->pdu().getBodyLength()};
}

// A request whose payload sits in its body: built, then sent with that body.
// A payload whose pairs would not read back is refused, not sent.
template <class Request>
int32_t SendAttached(DMSClientSession& s, dsl::DRef<Request> r, VPSDKMessage* m) {
  // The body has to be built first, because getBody and getBodyLength below read what the build
  // produced. All fields of the request must therefore be set before it is passed in here.
  if (r->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
  // The bytes are copied out in a statement of their own because the next one moves the request
  // away; reading them inside that call could find an emptied reference. The explicit length keeps
  // zero bytes inside binary payloads such as pictures.
  const std::string body(r->getBody(), static_cast<size_t>(r->getBodyLength()));
  return s.SendBodyAndWait(std::move(r), body, m);
}

// An OSD setting: the caller's data stored under the OSD file name.
dsl::DRef<cfl::CFLCUSaveDataRequest> OsdRequest(DMSClientSession& s, const OwnedBuffer& data) {
  // Fills only what both OSD commands share: the client, the file name and the data. The extended
  // command adds its device id and remaining time to the returned request before it is sent.
  auto r = dsl::MakeRef<cfl::CFLCUSaveDataRequest>();
  r->clientid = static_cast<uint32_t>(s.ClientId());
  BoundedCopy(r->filename, kOsdFileName);
  r->setData(data.data.get(), data.Held(data.length));
  return r;
}

// The camera of a device-configuration body: the camera id the caller gave
// again, else the routed one.
template <class Body>
const char* CameraOf(const Body& b) {
  // The returned pointer points into the body itself, so it is good only while that body lives and
  // is not changed.
  return b.m_camera.Length() > 0 ? b.m_camera.c_str() : b.m_cameraId;
}

// A text field of a caller's record, which need not be terminated.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at the field's end, so a field filled to its last byte is still read correctly:
  // a four-byte field holding "abcd" with no zero gives "abcd", and one holding "ab", a zero and a
  // stray byte gives "ab".
  return std::string(field, strnlen(field, N));
}

// The count-and-data reply of a search or picture: the data with a
// terminating zero; the stored length is the data's own. False when the
// reply does not split.
bool StoreCountData(cfl::CFLMessage* reply, const char* body, int32_t length, OwnedBuffer* data, int64_t* stored) {
  // The operation number alone does not prove the reply's class, so the cast is checked before
  // anything is read. On each failing path both outputs stay as they were.
  auto* answer = dynamic_cast<cfl::CFLCountDataResponse*>(reply);
  if (answer == nullptr) return false;
  const auto [text, size] = BodyOf(reply, body, length);
  // The length and the data are valid only after the body has been split, so a failed parse must
  // return before either is asked for.
  if (answer->parseBody(text, size) != 0) return false;
  const uint32_t n = answer->getDataLength();
  // The stored length leaves the added terminator out: 5 bytes of data are stored as 5.
  // StoreFaceData counts it and would store 6, so the two helpers cannot be swapped.
  data->AssignText(answer->getData(), static_cast<int32_t>(n));
  *stored = n;
  return true;
}

// A search's start: its sequence (the server's number, handed back as its
// bits came) and its total. False, nothing written, when the total does not
// fit the caller's count: it is never told as a negative one.
template <class Start, class Body>
bool StoreSearchStart(const Start& answer, Body* b) {
  // A waiting message without a body of the expected type has nothing to fill, yet this counts as
  // success, so the search's start is still answered as read. The page replies differ: there a
  // missing body is a failure.
  if (b == nullptr) return true;
  int32_t total = 0;
  // The total is tested before either field is written, so a refused reply leaves no half-filled
  // body. A total of 3000000000 does not fit a signed 32-bit count and ends here.
  if (!FieldFit()(total, answer._totalCount)) return false;
  // The sequence is a token, not a quantity, so it may turn negative here: 3000000000 is kept as
  // -1294967296. Callers must hand it back untouched and must not take a negative value for an
  // error.
  b->m_querySequence = static_cast<int32_t>(answer._querySequence);
  b->m_totalCount = total;
  return true;
}

// A face page or an extracted face: the data with a terminating zero, whose
// stored length counts that terminator. False when the reply does not split.
bool StoreFaceData(cfl::CFLMessage* reply, const char* body, int32_t length, OwnedBuffer* data, int64_t* stored) {
  auto* answer = dynamic_cast<cfl::CFLFaceDataResponse*>(reply);
  const auto [text, size] = BodyOf(reply, body, length);
  if (answer == nullptr || answer->parseBody(text, size) != 0) return false;
  // The view does not own its bytes; they belong to the reply, so they are copied into the
  // caller's buffer before this function returns.
  const std::string_view payload = answer->payload();
  // The length stored next is one more than what is passed here: a payload of 5 bytes is stored as
  // 6, and an empty one as 1.
  data->AssignText(payload.data(), static_cast<int32_t>(payload.size()));
  *stored = static_cast<int64_t>(payload.size()) + 1;
  return true;
}

// Adapts a sender written for one body type to the common signature the table needs. The type is
// named at each use, as it cannot be deduced from a lambda, and it must be the body type that the
// command's messages really carry: a mismatch ends in VPSDK_RET_NOT_IN_TREE before a request is
// built.
template <class Body>
RowSender Row(std::function<int32_t(DMSClientSession&, Body&, VPSDKMessage*)> send) {
  return [send](DMSClientSession& session, VPSDKMessage* msg) -> int32_t {
    // The body stays the message's own and is passed on by reference, so a sender can change the
    // caller's data; the burner header's sender does so when it wipes the password.
    auto* body = msg->Body<Body>();
    return body ? send(session, *body, msg) : VPSDK_RET_NOT_IN_TREE;
  };
}

// The table is built once, on the first call, and is constant afterwards, so concurrent lookups
// need no lock. Two rows with the same command would compile, but the map would keep only one of
// them.
const std::map<int32_t, RowSender>& FamilyRoutes() {
  static const std::map<int32_t, RowSender> routes = {
      {VPSDK_CMD_PTZ_SAVE_CRUISE_EX, Row<PtzSaveCruiseMsg>([](DMSClientSession& s, PtzSaveCruiseMsg& b, VPSDKMessage* m) -> int32_t {
         ResolvedChannel ch;
         // This lookup is strict, unlike ChannelOf: a route is saved only for a channel the
         // session can resolve, with no fallback to the parts of the id.
         if (!s.ResolveChannel(b.m_channelId, false, nullptr, &ch)) return VPSDK_RET_NOT_IN_TREE;
         auto r = dsl::MakeRef<cfl::CFLCUSaveCruiseRequest>();
         r->clientid = static_cast<uint32_t>(s.ClientId());
         r->channelno = ch.channelNo;
         BoundedCopy(r->devid, ch.deviceId.c_str());
         // A null text pointer becomes an empty route of length 0 instead of reaching the string
         // constructor as null, and the request then goes out flagged as an empty cruise.
         const std::string route(b.m_cruiseText.data ? b.m_cruiseText.data.get() : "", b.m_cruiseText.data ? b.m_cruiseTextLength : 0);
         BoundedCopy(r->xml, route.c_str());
         BoundedCopy(r->cameraid, b.m_channelId);
         // The route id's -1 (the body's default) goes with every bit set.
         if (!FieldFit().AllOnes(r->CruiseId, b.m_cruiseId)) return kValueDoesNotFit;
         // The copy into xml may already have been cut by now, but the size test below looks at
         // the whole route and returns before such a request is sent. It uses >= because the last
         // byte is the terminator's: a 100-byte field takes 99 characters and refuses 100.
         r->isCruiseEmpty = route.empty();
         // A route longer than the request holds is refused rather than cut.
         if (route.size() >= sizeof r->xml) return VPSDK_RET_NO_REQUEST;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_PTZ_CTRL_OUT, Row<PtzCtrlOutMsg>([](DMSClientSession& s, PtzCtrlOutMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUControlOutRequest>();
         // The device the caller named wins over the channel's. The output number is the caller's
         // too: only the device id is ever taken from the resolved channel.
         BoundedCopy(r->id, b.m_deviceId[0] ? b.m_deviceId : ch.deviceId.c_str());
         r->clientid = static_cast<uint32_t>(s.ClientId());
         // An output of type 2 is driven by the alternative command.
         FieldFit fit;
         // With type 2, command 5 and alternative command 9, the request carries command 9; with
         // type 1 it carries 5. The chained conversions share one FieldFit, so the single test
         // below covers all three.
         fit(r->channelno, b.m_channelNo)(r->command, b.m_type == 2 ? b.m_altCommand : b.m_command)(r->type, b.m_type);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_REQUEST_ALARM, Row<RequestAlarmMsg>([](DMSClientSession& s, RequestAlarmMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUAlarmRequest>();
         // The record's "no channel" and "no type" (-1, its defaults) go with
         // every bit set; a negative time or level is refused, never wrapped.
         FieldFit fit;
         // All conversions gather in this one FieldFit and are tested once, after the last of
         // them. A field added later has to be converted before that test, or its failure would go
         // unnoticed.
         fit.AllOnes(r->channelno, b.m_channelNo).AllOnes(r->type, b.m_alarmType)(r->status, b.m_alarmStatus);
         fit(r->alarmLevel, b.m_alarmLevel)(r->alarmTime, b.m_alarmTime)(r->devtype, b.m_devType);
         fit(r->gpsType, b.m_gpsType);
         if (!fit) return kValueDoesNotFit;
         // The channel id goes as the caller wrote it, with no lookup in the tree, so this request
         // does not depend on the session knowing the channel.
         BoundedCopy(r->id, b.m_requestChannelId);
         BoundedCopy(r->message, b.m_message);
         BoundedCopy(r->picPath, b.m_picPath);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_INTELLIGENT_MANUAL_TRACK,
       Row<IntelligentManualTrackMsg>([](DMSClientSession& s, IntelligentManualTrackMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUConIntelliTraclerRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelno = ch.channelNo;
         FieldFit fit;  // the object's -1 (the body's default) with every bit set
         // The points are ordered left, top, right, bottom: {10, 20, 110, 80} is the box from (10,
         // 20) to (110, 80). Only the object may be -1; the corners are converted as plain values.
         fit.AllOnes(r->object, b.m_value)(r->left, b.m_points[0])(r->top, b.m_points[1]);
         fit(r->right, b.m_points[2])(r->bottom, b.m_points[3]);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_GET_IVS_RULE, Row<GetIvsRuleMsg>([](DMSClientSession& s, GetIvsRuleMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUGetIVSRuleRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelnum = ch.channelNo;
         r->clientid = static_cast<uint32_t>(s.ClientId());
         return s.SendAndWait(std::move(r), m);
       })},
      // The caller's three numbers: start time, end time, granularity.
      {VPSDK_CMD_QUERY_PERSON_COUNT,
       Row<QueryPersonCountMsg>([](DMSClientSession& s, QueryPersonCountMsg& b, VPSDKMessage* m) -> int32_t {
         // The first step of a people count. Its reply leaves the total in m_count and the
         // server's session in m_querySession; the caller then passes that session as the first
         // number of each page request and as the value of the stop request.
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartQueryPersonCountRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         r->channelno = ch.channelNo;
         FieldFit fit;
         fit(r->startTime, b.m_values[0])(r->endtime, b.m_values[1])(r->granularity, b.m_values[2]);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_QUERY_PERSON_COUNT,
       Row<StopQueryPersonCountMsg>([](DMSClientSession& s, StopQueryPersonCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStopQueryPersonCountRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         // Bits is used instead of a plain conversion because the session was stored as a signed
         // number and may be negative; a plain conversion would refuse it and the query could not
         // be stopped.
         if (!FieldFit().Bits(r->querySession, b.m_value)) return kValueDoesNotFit;  // the server's session
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_CONTROL_DEV_BURNER,
       Row<ControlDevBurnerMsg>([](DMSClientSession& s, ControlDevBurnerMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUControlDevBurnerRequest>();
         // The resolved channel is a temporary that lives until the end of this statement, long
         // enough for the copy. Keeping its c_str() in a variable for later use would leave a
         // dangling pointer.
         BoundedCopy(r->_deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         // The masks are bit sets: their 32 bits go as they stand. The mode's
         // and packing's -1 (the body's defaults) with every bit set.
         r->_channelMask = static_cast<uint32_t>(b.m_channelMask);
         r->_burnerMask = static_cast<uint32_t>(b.m_burnerMask);
         FieldFit fit;
         fit(r->_controlType, b.m_controlType).AllOnes(r->_emMode, b.m_mode).AllOnes(r->_emPack, b.m_pack);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_SET_BURN_RECORD_FORMAT,
       Row<SetBurnRecordFormatMsg>([](DMSClientSession& s, SetBurnRecordFormatMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUSetBurnRecordFormatRequest>();
         BoundedCopy(r->id, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         BoundedCopy(r->format, b.m_recordFormat);
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_IVSF_ALARM_COUNT,
       Row<QueryIvsfAlarmCountMsg>([](DMSClientSession& s, QueryIvsfAlarmCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartFindIvsfAlarmRequest>();
         // A device written by the server manager replaces the device only; the channel number
         // sent below still comes from the resolved channel.
         BoundedCopy(r->_devId, FaceDevice(b, ch).c_str());
         BoundedCopy(r->_address, b.m_address);
         r->_startTime = b.m_startTime;
         r->_endTime = b.m_endTime;
         if (!FieldFit().AllOnes(r->_alarmType, b.m_alarmType)) return kValueDoesNotFit;  // -1: the body's "any"
         r->_chnId = ch.channelNo;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_IVSF_ALARM_DATA,
       Row<QueryIvsfAlarmDataMsg>([](DMSClientSession& s, QueryIvsfAlarmDataMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUDoFindIvsfAlarmRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         FieldFit fit;  // the query's sequence is the server's: back as it came
         // Bits undoes the signed storage of the search's start: -1294967296 goes out as
         // 3000000000 again. The first record and the wanted count are real quantities and are
         // range-checked as such.
         fit.Bits(r->_querySequence, b.m_querySequence)(r->_beginNum, b.m_beginNum)(r->_needCount, b.m_needCount);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_IVSF_ALARM_QUERY,
       Row<StopIvsfAlarmQueryMsg>([](DMSClientSession& s, StopIvsfAlarmQueryMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUStopFindIvsfAlarmRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         if (!FieldFit().Bits(r->_querySequence, b.m_querySequence)) return kValueDoesNotFit;  // the server's
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_GET_IVSF_ALARM_PIC,
       Row<GetIvsfAlarmPicMsg>([](DMSClientSession& s, GetIvsfAlarmPicMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUGetIvsfAlarmPicRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         // m_picData is the input here, describing what is asked for; the picture that comes back
         // is stored in m_resultData, so the request data is not overwritten.
         r->setData(b.m_picData.data.get(), b.m_picData.Held(b.m_picDataLength));
         return SendAttached(s, std::move(r), m);
       })},
      // A face search: its condition goes as the payload.
      {VPSDK_CMD_QUERY_FACE_COUNT,
       Row<QueryFaceCountMsg>([](DMSClientSession& s, QueryFaceCountMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUStartFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ch).c_str());
         r->chnId = ch.channelNo;
         // The condition is passed through as the caller's bytes and is not looked into here. If
         // the request cannot build a body from it, SendAttached refuses it with
         // VPSDK_RET_NO_REQUEST.
         r->setData(b.m_faceData.data.get(), b.m_faceData.Held(b.m_faceDataLength));
         return SendAttached(s, std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_FACE_DATA,
       Row<QueryFaceDataMsg>([](DMSClientSession& s, QueryFaceDataMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUDoFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         FieldFit fit;  // the query's sequence is the server's: back as it came
         fit.Bits(r->_querySequence, b.m_querySequence)(r->_beginNum, b.m_beginNum)(r->_needCount, b.m_needCount);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_STOP_FACE_QUERY,
       Row<StopFaceQueryMsg>([](DMSClientSession& s, StopFaceQueryMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUStopFindFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         if (!FieldFit().Bits(r->_querySequence, b.m_querySequence)) return kValueDoesNotFit;  // the server's
         return s.SendAndWait(std::move(r), m);
       })},
      // The lens: focus and zoom set, and read back.
      {VPSDK_CMD_FOCUSE_CONTROL, Row<FocuseControlMsg>([](DMSClientSession& s, FocuseControlMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUFocuseControlRequest>();
         if (!FieldFit().AllOnes(r->focuseControl, b.m_focuseControl)) return kValueDoesNotFit;  // -1: the default
         // A device id in the message takes precedence, but the channel number still comes from
         // the channel id, so the two are expected to name the same device.
         BoundedCopy(r->id, b.m_deviceId[0] ? b.m_deviceId : ch.deviceId.c_str());
         r->focus = b.m_focus;
         r->zoom = b.m_zoom;
         r->channelno = ch.channelNo;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE,
       Row<QueryFocusControlStatue>([](DMSClientSession& s, QueryFocusControlStatue& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, b.m_channelId);
         auto r = dsl::MakeRef<cfl::CFLCUGetFocuseControlValueRequest>();
         BoundedCopy(r->id, b.m_deviceId[0] ? b.m_deviceId : ch.deviceId.c_str());
         // The reply to this request fills m_zoom, m_focus and m_focusState together, or none of
         // them when the state does not fit.
         r->channelno = ch.channelNo;
         return s.SendAndWait(std::move(r), m);
       })},
      // A people-count page: the caller's three numbers are the query
      // session, the first record and the record count.
      {VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE,
       Row<QueryPersonCountByPageMsg>([](DMSClientSession& s, QueryPersonCountByPageMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUQueryPersonCountRequest>();
         BoundedCopy(r->id, ChannelOf(s, b.m_channelId).deviceId.c_str());
         FieldFit fit;  // the query's session is the server's: back as it came
         // Values of {-5, 0, 20} ask for 20 records beginning at number 0, and a 32-bit session
         // kept as -5 goes back to the server as 4294967291.
         fit.Bits(r->querySession, b.m_values[0])(r->beginNum, b.m_values[1])(r->count, b.m_values[2]);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      // An OSD setting is stored on the device as data under a fixed file name.
      {VPSDK_CMD_SET_DEVICE_OSD_INFO,
       Row<SetDeviceOsdInfoMsg>([](DMSClientSession& s, SetDeviceOsdInfoMsg& b, VPSDKMessage* m) -> int32_t {
         return SendAttached(s, OsdRequest(s, b.m_data), m);
       })},
      {VPSDK_CMD_SET_DEVICE_OSD_INFO_EX,
       Row<SetDeviceOsdInfoMsgEx>([](DMSClientSession& s, SetDeviceOsdInfoMsgEx& b, VPSDKMessage* m) -> int32_t {
         auto r = OsdRequest(s, b.m_data);
         // The device and the remaining time have to be in the request before SendAttached runs,
         // as that call builds the body and gives the request away.
         BoundedCopy(r->devId, b.m_camera.c_str());
         if (!FieldFit()(r->remaintime, b.m_remaining)) return kValueDoesNotFit;
         return SendAttached(s, std::move(r), m);
       })},
      {VPSDK_CMD_SET_DEVICE_CFG_INFO,
       Row<SetDeviceCfgInfoMsg>([](DMSClientSession& s, SetDeviceCfgInfoMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUSaveConfigRequest>();
         // A configuration longer than the request holds is refused rather
         // than cut: the device would apply a part of it.
         if (b.m_config.Length() >= static_cast<int>(sizeof r->config)) return VPSDK_RET_NO_REQUEST;
         // The camera id itself is sent, without a lookup of its device. The snapshot request
         // below does resolve it first, so the two ids are not interchangeable.
         BoundedCopy(r->id, CameraOf(b));
         BoundedCopy(r->config, b.m_config.c_str());
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_REMOTE_DEVICE_SNAP,
       Row<RemoteDeviceSnapMsg>([](DMSClientSession& s, RemoteDeviceSnapMsg& b, VPSDKMessage* m) -> int32_t {
         const ResolvedChannel ch = ChannelOf(s, CameraOf(b));
         // The check on the channel matters because a cast to one byte would wrap: channel 300
         // would arrive as 44 and another camera would take the picture.
         auto r = dsl::MakeRef<cfl::CFLCUSnapRequest>();
         BoundedCopy(r->id, ch.deviceId.c_str());
         // The channel is one byte on the wire: one past it is not sent as another.
         if (!FieldFit()(r->channelno, ch.channelNo)) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      // Disc burners and the encode plan of an interrogation room's device.
      {VPSDK_CMD_GET_DEV_BURNER_INFO,
       Row<GetDevBurnerInfoMsg>([](DMSClientSession& s, GetDevBurnerInfoMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUGetDevBurnerInfoRequest>();
         BoundedCopy(r->_deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_SET_DEV_BURNER_HEADER,
       Row<SetDevBurnerHeaderMsg>([](DMSClientSession& s, SetDevBurnerHeaderMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUSetDevBurnerInfoRequest>();
         BurnerHeaderRecord header;
         // The message carries the header as raw bytes, and copying them into a local record
         // avoids reading the array through a pointer of another type. The amount comes from the
         // record, so m_header must be at least that large; the same holds for m_extra below.
         std::memcpy(&header, b.m_header, sizeof header);
         BurnerCustomCasesRecord extra;
         std::memcpy(&extra, b.m_extra, sizeof extra);
         BoundedCopy(r->deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         BoundedCopy(r->caseNo, FieldText(header.caseNo).c_str());
         BoundedCopy(r->caseName, FieldText(header.caseName).c_str());
         BoundedCopy(r->officialMan, FieldText(header.officialMan).c_str());
         BoundedCopy(r->position, FieldText(header.position).c_str());
         BoundedCopy(r->relatedMan, FieldText(header.relatedMan).c_str());
         BoundedCopy(r->diskNo, FieldText(header.diskNo).c_str());
         // The password gets a named string, where the other fields use temporaries, so that there
         // is something to overwrite once it has been copied into the request.
         std::string password = FieldText(header.password);
         BoundedCopy(r->password, password.c_str());
         // The password is needed once, here: no copy of it outlives the request.
         std::fill(password.begin(), password.end(), '\0');
         std::memset(header.password, 0, sizeof header.password);
         // This changes the caller's own message: its password bytes are zero from here on, so
         // sending the same message a second time would send an empty password. The field is found
         // by its offset because the message holds the header as plain bytes.
         std::memset(b.m_header + offsetof(BurnerHeaderRecord, password), 0, sizeof header.password);
         r->DataCheckOsdEn = header.dataCheckOsd != 0;
         r->AttachFileEn = header.attachFile != 0;
         r->multiBurnerDataCheck = header.multiBurnerDataCheck != 0;
         r->multiBurnerDataCheckSpeed = header.multiBurnerDataCheckSpeed;
         r->channelNum = header.channelNum;
         for (const auto& entry : extra.entries) {
           // The first entry with an empty title ends the list, even when later ones are filled:
           // titles "A", "" and "C" send only "A". Entries must therefore be packed from the
           // front.
           if (entry.title[0] == 0) break;
           cfl::CustomCaseEntry e;
           BoundedCopy(e.CaseTitle, FieldText(entry.title).c_str());
           BoundedCopy(e.CaseContent, FieldText(entry.content).c_str());
           r->customCases.push_back(e);
         }
         // The flag is derived from the list actually built, so it cannot claim custom cases when
         // there are none.
         r->customCase = !r->customCases.empty();
         // The body is built here and not through SendAttached, because SendAttached does not
         // overwrite its copy of the body, while this one holds the password and has to be wiped
         // after use.
         if (r->buildBody() != 0) return VPSDK_RET_NO_REQUEST;
         // The document carries the disc password: the copy goes once sent.
         std::string document(r->getBody());
         // The result is kept in a variable so that the wipe below runs before returning, whether
         // the send succeeded or not.
         const int32_t rc = s.SendBodyAndWait(std::move(r), document, m);
         std::fill(document.begin(), document.end(), '\0');
         return rc;
       })},
      {VPSDK_CMD_GET_DEV_BURNER_CD_STATE,
       Row<GetDevBurnerCDStateMsg>([](DMSClientSession& s, GetDevBurnerCDStateMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUGetDevBurnerCDStateRequest>();
         BoundedCopy(r->_deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         if (!FieldFit().AllOnes(r->_burnerId, b.m_burnerId)) return kValueDoesNotFit;  // -1: the default
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_GET_ENCODE_PLAN,
       Row<GetEncodePlanMsg>([](DMSClientSession& s, GetEncodePlanMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUGetEncodePlanRequest>();
         // The device comes straight from the plan's own field; no camera or channel id is
         // resolved for either encode plan command.
         BoundedCopy(r->_devId, b.m_planDeviceId);
         FieldFit fit;
         // Reading a plan sends the expected time and the capacity, and the server's reply
         // supplies the bit rate. Setting one, below, sends a bit rate and an encode type in place
         // of the capacity.
         fit(r->_channel, b.m_channel)(r->_expectTime, b.m_expectedTime)(r->_capacity, b.m_capacity);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_SET_ENCODE_PLAN,
       Row<SetEncodePlanMsg>([](DMSClientSession& s, SetEncodePlanMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUSetEncodePlanRequest>();
         BoundedCopy(r->_devId, b.m_planDeviceId);
         r->_encodeType = b.m_encodeType;
         FieldFit fit;
         fit(r->_channel, b.m_channel)(r->_expectTime, b.m_expectedTime)(r->_bitRate, b.m_bitRate);
         if (!fit) return kValueDoesNotFit;
         return s.SendAndWait(std::move(r), m);
       })},
      {VPSDK_CMD_UPLOAD_FILE_BURNED,
       Row<UploadFileBurnedMsg>([](DMSClientSession& s, UploadFileBurnedMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUUploadFileBurnedRequest>();
         BoundedCopy(r->deviceId, ChannelOf(s, b.m_cameraId).deviceId.c_str());
         r->burnerId = b.m_burnerId;
         BoundedCopy(r->fileName, b.m_fileName);
         r->action = b.m_action;
         // The file's bytes travel in the request's body, so the whole file has to be in memory in
         // the message before this command is sent.
         r->setData(b.m_file.data.get(), static_cast<uint32_t>(b.m_file.Held(b.m_file.length)));
         return SendAttached(s, std::move(r), m);
       })},
      // The face library: a face taken from a picture, records written.
      {VPSDK_CMD_EXTRACT_FACE_PIC,
       Row<ExtractFacePicMsg>([](DMSClientSession& s, ExtractFacePicMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUDetectFaceRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         // The picture's dimensions are checked before its bytes are attached, so a size that does
         // not fit costs no copy of the picture.
         if (!FieldFit()(r->_picHeight, b.m_picHeight)(r->_picWidth, b.m_picWidth)) return kValueDoesNotFit;
         r->setPicData(b.m_picData.data.get(), static_cast<uint32_t>(b.m_picData.Held(b.m_picDataLength)));
         return SendAttached(s, std::move(r), m);
       })},
      {VPSDK_CMD_OPERATE_FACE_LIB,
       Row<OperateFaceLibMsg>([](DMSClientSession& s, OperateFaceLibMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUFaceCongnitionRegRequest>();
         BoundedCopy(r->_devId, FaceDevice(b, ChannelOf(s, b.m_channelId)).c_str());
         // Operation 3 is sent as 1; any other operation goes under its own number, so 2 stays 2.
         // An operation of 1 and one of 3 therefore look the same in the request's type.
         if (!FieldFit()(r->type, b.m_operateType == kFaceLibBatch ? 1 : b.m_operateType)) return kValueDoesNotFit;
         r->setData(b.m_faceData.data.get(), b.m_faceData.Held(b.m_faceDataLength));
         return SendAttached(s, std::move(r), m);
       })},
      {VPSDK_CMD_CONTROL_ALARM_HOST,
       Row<ControlAlarmHostMsg>([](DMSClientSession& s, ControlAlarmHostMsg& b, VPSDKMessage* m) -> int32_t {
         auto r = dsl::MakeRef<cfl::CFLCUControlAlarmHostRequest>();
         // Only the device, the channel and the control type are sent. The server id, camera id
         // and sequence stay in the waiting message, from which OnFamilyReply copies them into its
         // notice.
         BoundedCopy(r->deviceId, b.m_deviceId);
         r->channel = b.m_channel;
         r->controlType = b.m_controlType;
         return s.SendAndWait(std::move(r), m);
       })},
  };
  return routes;
}

}  // namespace

// It asks the same table that SendFamilyRequest uses, so a command reported as served here always
// has a sender.
bool ServesFamilyRequest(int32_t type) { return FamilyRoutes().count(type) != 0; }

// The types come out in ascending order without duplicates, since they are the keys of a sorted
// map.
std::vector<int32_t> FamilyRequestTypes() {
  std::vector<int32_t> types;
  for (const auto& route : FamilyRoutes()) types.push_back(route.first);
  return types;
}

// The message's inner message is read unchecked, so it must exist. VPSDK_RET_NOT_IN_TREE has more
// than one cause: a command with no row, a body of the wrong type, or, for a saved cruise, a
// channel that does not resolve. Any other result is the sender's own, passed through.
int32_t SendFamilyRequest(DMSClientSession& session, VPSDKMessage* msg) {
  auto row = FamilyRoutes().find(msg->GetInnerMsg()->m_cmd);
  return row == FamilyRoutes().end() ? VPSDK_RET_NOT_IN_TREE : row->second(session, msg);
}

// True means the reply was taken and the waiter has been answered, even when the reply could not
// be read; false means nothing was touched and the waiter is still waiting. The message must not
// be null. The post callback is called only for the two operations that also raise a notice, the
// control output and the alarm host.
bool OnFamilyReply(cfl::CFLMessage* reply, const char* body, int32_t length, VPSDKMessage* waiting,
                   const std::function<void(VPSDKMessage*)>& post) {
  switch (reply->operation) {
    case kOpAlarm:
    case kOpTracker:
    case kOpStopPersonCount:
    case kOpControlBurner:
    case kOpBurnRecordFormat:
    case kOpStopFindIvsf:
    case kOpStopFindFace:
      // These operations bring nothing back for the caller's body, so the arrival of the reply is
      // itself the answer.
      waiting->Reply(0);
      return true;
    case kOpIvsRule: {
      // The rule document is the reply's body (the collected one when large).
      const auto [text, size] = BodyOf(reply, body, length);
      // A reply without a document leaves the rule data and its length as they were and is still
      // answered with 0, so a caller has to look at m_ruleDataLength to learn whether a rule came.
      if (auto* b = waiting->Body<GetIvsRuleMsg>(); b != nullptr && text != nullptr && size > 0) {
        b->m_ruleData.AssignText(text, size);
        b->m_ruleDataLength = size;
      }
      waiting->Reply(0);
      return true;
    }
    case kOpStartFindIvsf: {
      // Its class needs both numbers; a reply of another class is no answer.
      auto* answer = dynamic_cast<cfl::CFLCUStartFindIvsfAlarmResponse*>(reply);
      // The class test comes first in the condition, so the answer is dereferenced only when it is
      // of the right class. A total too large for the caller makes the whole reply count as
      // unread.
      AnswerReadReply(waiting, answer != nullptr && StoreSearchStart(*answer, waiting->Body<QueryIvsfAlarmCountMsg>()));
      return true;
    }
    case kOpDoFindIvsf: {
      auto* b = waiting->Body<QueryIvsfAlarmDataMsg>();
      // The null test has to stay on the left: it keeps the addresses of the body's fields from
      // being formed without a body. The stored length is the data's own, without the terminator.
      const bool ok = b != nullptr && StoreCountData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      AnswerReadReply(waiting, ok);
      return true;
    }
    case kOpIvsfPicture: {
      auto* b = waiting->Body<GetIvsfAlarmPicMsg>();
      const bool ok = b != nullptr && StoreCountData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      AnswerReadReply(waiting, ok);
      return true;
    }
    case kOpStartFindFace: {
      auto* answer = dynamic_cast<cfl::CFLCUStartFindFaceReponese*>(reply);
      AnswerReadReply(waiting, answer != nullptr && StoreSearchStart(*answer, waiting->Body<QueryFaceCountMsg>()));
      return true;
    }
    case kOpDoFindFace: {
      auto* b = waiting->Body<QueryFaceDataMsg>();
      // Here the stored length includes the terminating zero, unlike that of the alarm search's
      // page, so a reader of m_resultDataLength has to know which search it belongs to.
      const bool ok = b != nullptr && StoreFaceData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      AnswerReadReply(waiting, ok);
      return true;
    }
    case kOpDetectFace: {
      auto* b = waiting->Body<ExtractFacePicMsg>();
      const bool ok = b != nullptr && StoreFaceData(reply, body, length, &b->m_resultData, &b->m_resultDataLength);
      AnswerReadReply(waiting, ok);
      return true;
    }
    case kOpPersonCountPage: {
      auto* answer = dynamic_cast<cfl::CFLCUQueryPersonCountResponse*>(reply);
      auto* b = waiting->Body<QueryPersonCountByPageMsg>();
      const auto [text, size] = BodyOf(reply, body, length);
      // The order of the tests matters: the body is parsed only when there is an answer to parse
      // and a message to fill, and the records are read only after a parse that succeeded.
      if (answer == nullptr || b == nullptr || answer->parseBody(text, size) != 0) {
        AnswerUnreadReply(waiting);
        return true;
      }
      // The list is emptied first, so that a message used for several pages holds only the latest
      // one and not a growing mix.
      b->m_records.clear();
      for (const cfl::PersonCountRecord& r : answer->records) {
        PersonCountEntry e;
        e.channel = r.channel;
        BoundedCopy(e.ruleName, r.ruleName);
        e.startTime = r.startTime;
        e.endTime = r.endTime;
        e.entered = r.enteredSubTotal;
        e.exited = r.exitedSubtotal;
        e.avgInside = r.avgInside;
        e.maxInside = r.maxInside;
        b->m_records.push_back(e);
      }
      // This counts the records in this page, not those of the whole query; the query's total came
      // with the reply to its start.
      b->m_count = static_cast<int32_t>(b->m_records.size());
      waiting->Reply(0);
      return true;
    }
    case kOpBurnerInfo: {
      auto* answer = dynamic_cast<cfl::CFLCUGetDevBurnerInfoResponse*>(reply);
      auto* b = waiting->Body<GetDevBurnerInfoMsg>();
      const auto [text, size] = BodyOf(reply, body, length);
      if (answer == nullptr || b == nullptr || answer->parseBody(text, size) != 0) {
        AnswerUnreadReply(waiting);
        return true;
      }
      std::string device;
      // No session is passed to this function, so the device id is taken from the text of the
      // camera id and not from the tree. Each burner in the reply gets the same id.
      GetDeviceIdFromCameraId(b->m_cameraId, &device);
      b->m_burners.clear();
      for (const cfl::DevBurnerRecord& r : answer->burners) {
        DevBurnerEntry e;
        e.driveType = r.driverType;
        e.busType = r.busType;
        e.totalSpace = r.totalSpace;
        e.remainSpace = r.remainSpace;
        BoundedCopy(e.driveName, r.driverName);
        // The explicit cut keeps an overlong id to its first 31 characters whatever the size of
        // the entry's field.
        BoundedCopy(e.deviceId, device.substr(0, kBurnerDeviceMax).c_str());
        b->m_burners.push_back(e);
      }
      waiting->Reply(0);
      return true;
    }
    case kOpBurnerState: {
      auto* answer = dynamic_cast<cfl::CFLCUGetDevBurnerCDStateResponse*>(reply);
      if (auto* b = waiting->Body<GetDevBurnerCDStateMsg>(); b != nullptr && answer != nullptr) {
        // The caller reads these by position, so the order is part of the interface: index 0 is
        // the burner id, 4 the process state, 8 the remaining space and 12 the packing. Moving a
        // value would silently give callers the wrong one.
        const uint32_t state[] = {answer->_burnerId,    answer->_burnerState, answer->_romType,    answer->_operateType,
                                  answer->_processState, answer->_startTime,  answer->_elapseTime, answer->_totalSpace,
                                  answer->_remainSpace, answer->_burned,      answer->_channelMask, answer->_emMode,
                                  answer->_emPack};
        // Stops the build when the list and the caller's array differ in length, which protects
        // the copy below from overrunning. It cannot notice two values that have changed places.
        static_assert(std::size(state) == std::extent_v<decltype(GetDevBurnerCDStateMsg::m_state)>);
        std::copy(std::begin(state), std::end(state), b->m_state);
      }
      // Success depends on the reply's class alone: a waiting message without the expected body is
      // still answered as read.
      AnswerReadReply(waiting, answer != nullptr);
      return true;
    }
    case kOpGetEncodePlan: {
      auto* answer = dynamic_cast<cfl::CFLCUGetEncodePlanResponse*>(reply);
      auto* b = waiting->Body<GetEncodePlanMsg>();
      // A bit rate the caller's field cannot hold is no rate (never a negative one).
      int32_t bitRate = 0;
      // The conversion runs only when the class matched, and its result decides for the whole
      // reply: with a rate that does not fit, the encode text and the plans are withheld as well.
      const bool read = answer != nullptr && FieldFit()(bitRate, answer->bitRate);
      if (b != nullptr && read) {
        b->m_replyText = answer->commEncode;
        b->m_bitRate = bitRate;
        // assign replaces the earlier contents, so a message used again does not collect the plans
        // of several replies.
        b->m_replyPlans1.assign(answer->encodeTypes.begin(), answer->encodeTypes.end());
      }
      AnswerReadReply(waiting, read);
      return true;
    }
    case kOpFocusValue: {
      // The lens's state is a value: one the caller's field cannot hold is
      // no state (never a negative one).
      auto* answer = dynamic_cast<cfl::CFLCUGetFocuseControlValueResponse*>(reply);
      int32_t state = 0;
      const bool read = answer != nullptr && FieldFit()(state, answer->statue);
      // The three lens values are written together or not at all, so a caller does not see a new
      // zoom beside an old state.
      if (auto* b = waiting->Body<QueryFocusControlStatue>(); b != nullptr && read) {
        b->m_zoom = answer->zoom;
        b->m_focus = answer->focus;
        b->m_focusState = state;
      }
      AnswerReadReply(waiting, read);
      return true;
    }
    case kOpStartPersonCount: {
      // The count is a value the caller keeps signed: one it cannot hold
      // makes the answer unreadable. The query's session goes back as it
      // came (the pages, the stop): its bits kept.
      auto* answer = dynamic_cast<cfl::CFLCUStartQueryPersonCountResponse*>(reply);
      int32_t count = 0;
      const bool read = answer != nullptr && FieldFit()(count, answer->count);
      if (auto* b = waiting->Body<QueryPersonCountMsg>(); b != nullptr && read) {
        b->m_count = count;
        // The cast keeps the session's 32 bits even when it makes the number negative, while the
        // count above was range-checked. The page and stop requests convert it back with Bits.
        b->m_querySession = static_cast<int32_t>(answer->querySession);
      }
      AnswerReadReply(waiting, read);
      return true;
    }
    case kOpControlOut: {
      waiting->Reply(0);
      // The caller hears twice: the waiting request has its answer, and a separate result message
      // goes to the callback.
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_PTZ_CTRL_OUT_RESULT);
      auto* b = notice->Body<PtzCtrlOutResultMsg>();
      auto* request = waiting->Body<PtzCtrlOutMsg>();
      // Without both bodies there is nothing to report, but the request has been answered already,
      // so the reply still counts as handled.
      if (b == nullptr || request == nullptr) return true;
      BoundedCopy(b->m_channelId, request->m_channelId);
      b->m_retVal = 0;
      // The notice is only lent to the callback: the local pointer keeps its hold until this case
      // ends, so a callback that needs the message longer must take a hold of its own.
      post(notice.get());
      return true;
    }
    case kOpControlAlarmHost: {
      // The request is answered (its wait ends with the reply, not with its
      // time-out, as a refused one is) and the callback hears of it as a
      // notice carrying the request, result 0.
      waiting->Reply(0);
      auto* request = waiting->Body<ControlAlarmHostMsg>();
      // The notice bears the same command as the request it reports on, so a receiver cannot tell
      // the two apart by the command alone.
      VPSDKMessagePtr notice = NewMessage(VPSDK_CMD_CONTROL_ALARM_HOST);
      auto* b = notice->Body<ControlAlarmHostMsg>();
      if (b == nullptr || request == nullptr) return true;
      BoundedCopy(b->m_serverId, request->m_serverId);
      BoundedCopy(b->m_cameraId, request->m_cameraId);
      BoundedCopy(b->m_deviceId, request->m_deviceId);
      b->m_channel = request->m_channel;
      b->m_controlType = request->m_controlType;
      b->m_value = 0;
      // The sequence is copied from the request so that the notice can be matched with the request
      // that caused it.
      b->m_sequence = request->m_sequence;
      post(notice.get());
      return true;
    }
    // Some commands in the send table have no case here for their replies. For those, and for any
    // unrelated operation, the waiter is left unanswered and the caller of this function has to
    // deal with the reply.
    default:
      return false;
  }
}

}  // namespace VPSdk
