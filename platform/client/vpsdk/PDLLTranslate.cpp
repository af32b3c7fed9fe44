/*
 * Turns a message body from the client core into events for the callback interface and into
 * results kept for later reading. TranslateMessage looks the command number up in a table of
 * ranges and calls the handler found there, which typically casts the body to the class it
 * expects, fills a fresh event and posts it to the sink. Handlers hold no state: what outlives the
 * call goes into the sink, its kept results or its TV wall task. A result that a waiting caller
 * reads after waking has to be stored before the event is posted.
 */
#include "platform/client/vpsdk/PDLLTranslate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/ReplyRecords.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTranslateRows.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace VPSdk::pdll {

namespace {

using Translate = void (*)(const VPSDKCBMessage& body, IPDLLEventSink& sink);

// The talk-start result after which the platform's audio parameters follow.
constexpr int32_t kTalkParamResult = 17;

// The handler holds the returned reference while it fills the event and hands Post the bare
// pointer. That reference ends with the handler, so the event's life after Post is up to the sink.
template <class Event>
dsl::DRef<Event> Make() {
  return dsl::MakeRef<Event>();
}

// A template, so that it works on an event type that merely has these three fields. Handlers that
// do not call it set the fields they want themselves and leave the rest as the event was
// constructed.
template <class Event>
void FillBase(Event& e, const VPSDKCBMessage& body) {
  e.m_nSeq = body.m_sequence;
  e.m_nResult = body.m_retVal;
  e.m_nCmd = body.m_cmd;
}

dsl::DRef<PDLLCallbackInfo> PlainEvent(const VPSDKCBMessage& body) { return PlainEventOf(body); }

// ---- Rows -------------------------------------------------------------------

void Plain(const VPSDKCBMessage& body, IPDLLEventSink& sink) { sink.Post(PlainEvent(body).get()); }

// The handler for types without a row. Since Find returns this instead of null, TranslateMessage
// can call the result without a check.
void Nothing(const VPSDKCBMessage&, IPDLLEventSink&) {}

// Every login reply, failed ones too, is kept before the caller can wake.
void Login(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // Built up front and posted last, so a login body of another class still answers the caller,
  // just without any login data being stored.
  auto event = PlainEvent(body);
  if (const auto* login = dynamic_cast<const LoginMsg*>(&body)) {
    PDLLLoginInfo info;
    info.userId = login->m_userId;
    info.level = login->m_level;
    info.customer = login->m_customer ? 1 : 0;
    BoundedCopy(info.coding, login->m_coding);
    BoundedCopy(info.orgName, login->m_codeName);
    // The user id and the level go to the sink twice: as single values here and inside the info
    // record below. A change to one of them has to reach both places.
    sink.SetLoginUserId(login->m_userId);
    sink.SetLoginValue(login->m_level);
    sink.SetLoginInfo(info);
  }
  sink.Post(event.get());
}

// The waiting caller wakes with the user id still set.
void Logout(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  Plain(body, sink);
  sink.SetLoginUserId(0);
}

// The finished tree also comes as a notice: only the reply wakes the caller.
void TreeReply(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  if (body.m_msgKind != VPSDK_MSG_NOTIFY) Plain(body, sink);
}

// The media session dropped: a caller still waiting on it ends with 70.
void RtspDisconnect(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* notice = dynamic_cast<const SessionNotfiyMsg*>(&body);
  auto e = Make<PDLLCallbackInfo>();
  // The media session's number takes the place of the body's m_sequence, because the waiting
  // caller is found by its session. A body of another class gives 0.
  e->m_nSeq = notice ? notice->m_session : 0;
  e->m_nResult = kRtspDisconnectResult;
  e->m_nCmd = body.m_cmd;
  sink.Post(e.get());
}

// Leaves a log line and posts no event, so the client is not told of this notice through the sink.
void LogStreamException(const VPSDKCBMessage&, IPDLLEventSink&) { DSL_LOG_INFO("VPSDK_CMD_SS_EXPECTION"); }

// A talk ended at the client core (its media server failed, or the central
// server reported it failed); the notice's sequence names the talk. It is
// never a talk's answer: a start still waiting on it ends with 70, as for a
// dropped media session.
void TalkEnded(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLCallbackInfo>();
  e->m_nSeq = body.m_sequence;
  // The body's own m_retVal is not passed on. The fixed result is what tells the waiting start
  // that its talk has ended, whatever code the notice came with.
  e->m_nResult = kRtspDisconnectResult;
  e->m_nCmd = body.m_cmd;
  sink.Post(e.get());
}

// Posts one event or two. The plain result comes first for whatever the platform answered; result
// 17 adds a second event with the audio parameters. With result 0, for example, the handler
// returns after the plain event.
void StartTalk(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  Plain(body, sink);
  const auto* talk = dynamic_cast<const StartTalkMsg*>(&body);
  if (talk == nullptr || body.m_retVal != kTalkParamResult) return;
  // The audio format the platform answered, which the caller's retry must
  // send: the format asked for is the one refused.
  auto e = Make<PDLLTalkParam>();
  // The talk type and transport mode are the body's own values, while the three audio values come
  // from its answer fields. FillBase is not used here: the plain event posted before already
  // carried the sequence and result.
  e->m_nTalkType = talk->m_talkType;
  e->m_nAudioType = talk->m_answerAudioType;
  e->m_nAudioBits = talk->m_answerAudioBits;
  e->m_nSampleRate = talk->m_answerSampleRate;
  e->m_nTransMode = talk->m_transportType;
  sink.Post(e.get());
}

// A body of another class posts nothing here, unlike in the handlers that call FillBase first and
// post in any case. The stated count is clamped at both ends because it sizes a copy into a fixed
// array: -1 becomes 0, and a count above kMaxEntries becomes kMaxEntries.
void Issue(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* list = dynamic_cast<const IssueInfoMsg*>(&body);
  if (list == nullptr) return;
  auto e = Make<PDLLIssueInfo>();
  const int32_t count = std::clamp<int32_t>(list->m_count, 0, VPSDKIssueInfo::kMaxEntries);
  // The copy below reads the body's records as the event's entry type. This check compares sizes
  // alone, so a field moved in one of the two structs must be moved in the other as well.
  static_assert(sizeof(IssueRecord) == sizeof(VPSDKIssueEntry), "issue entries are copied in place");
  if (count > 0 && list->m_issues) {
    std::copy_n(reinterpret_cast<const VPSDKIssueEntry*>(list->m_issues.get()), count, e->m_info.entries);
  }
  e->m_info.count = count;
  sink.Post(e.get());
}

// An empty or absent buffer leaves the target as it was, which for a fresh event is an empty
// vector. Both the length and the pointer are tested because assign reads through the pointer for
// the full length.
void OwnedCopy(std::vector<char>& to, const OwnedBuffer& from) {
  if (from.length > 0 && from.data) to.assign(from.data.get(), from.data.get() + from.length);
}

// Several event fields are named by their position, so the assignments here give them their
// meaning: m_nFirst is the alarm type, m_nSecond its status, m_nAfterTime the device type and
// m_nAfterShortText the alarm level. Reordering them would compile and still hand the client wrong
// values.
void ReportAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* alarm = dynamic_cast<const ADSReportAlarmMsg*>(&body);
  if (alarm == nullptr) return;
  auto e = Make<PDLLReportAlarmInfo>();
  BoundedCopy(e->m_szSourceId, alarm->m_cameraId);
  BoundedCopy(e->m_szFirstName, alarm->m_deviceName);
  BoundedCopy(e->m_szSecondName, alarm->m_channelName);
  e->m_nFirst = alarm->m_alarmType;
  e->m_nSecond = alarm->m_alarmStatus;
  e->m_llTime = alarm->m_alarmTime;
  e->m_nAfterTime = alarm->m_deviceType;
  BoundedCopy(e->m_szShortText, alarm->m_coding);
  e->m_nAfterShortText = alarm->m_alarmLevel;
  BoundedCopy(e->m_szDescription, alarm->m_message);
  BoundedCopy(e->m_szFurther, alarm->m_alarmId);
  // The report's data block, then its picture.
  OwnedCopy(e->m_buffer1, alarm->m_alarmData);
  OwnedCopy(e->m_buffer2, alarm->m_picData);
  sink.Post(e.get());
}

// Shared by device and channel status. The event type is the template argument and needs an
// m_nStatus and a fixed m_szId; it also tells the receiver which kind of thing changed.
template <class Event>
void PostStatus(int32_t status, const char* id, IPDLLEventSink& sink) {
  auto e = Make<Event>();
  e->m_nStatus = status;
  BoundedCopy(e->m_szId, id);
  sink.Post(e.get());
}

// Device status 1 or 2 only; anything else posts nothing.
void DeviceStatus(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // Two body classes reach this handler, one for each of its rows in the table. The starting value
  // 0 is outside the accepted range, so a body of neither class falls through to the test at the
  // end and posts nothing.
  int32_t status = 0;
  const char* id = "";
  if (const auto* d = dynamic_cast<const DevStatusNotifyMsg*>(&body)) {
    status = d->m_status;
    id = d->m_deviceId;
  } else if (const auto* p = dynamic_cast<const PecDevStatusNotifyMsg*>(&body)) {
    status = p->m_status;
    id = p->m_deviceId;
  }
  if (status == 1 || status == 2) PostStatus<PDLLDeviceStatusInfo>(status, id, sink);
}

void ChannelStatus(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* c = dynamic_cast<const ChnlStatusNotifyMsg*>(&body);
  // The notice's 0 becomes 2 and any other value becomes 1, so 0 gives 2 while 1 and 5 both give
  // 1. Unlike for devices, no status is filtered out.
  if (c) PostStatus<PDLLNVRChnStatusInfo>(c->m_status == 0 ? 2 : 1, c->m_channelId, sink);
}

// For notices where the event's type is the whole message. Nothing is copied from the body, not
// even its sequence or result.
template <class Event>
void Bare(const VPSDKCBMessage&, IPDLLEventSink& sink) {
  sink.Post(Make<Event>().get());
}

// Reads the flow document into the map. The document comes from a peer: a
// text that is not well-formed, or a "Device" without one of its attributes,
// gives no entry (never an exception on the callback thread).
void ReadFlows(const std::string& text, PDLLDev3GFlowMap& flows) {
  cfl::XmlDoc doc;
  // Each node is looked for before it is entered, so a document without the expected structure
  // ends the reading here with an empty map.
  if (!doc.loadString(text) || !doc.hasNode("DeviceFlow") || !doc.enterNode("DeviceFlow")) return;
  if (!doc.hasNode("Device") || !doc.enterNode("Device")) return;
  do {
    // In a do-while loop, continue jumps to the condition, so a skipped "Device" still moves on to
    // the next one instead of being read again.
    if (!doc.hasAttr("deviceId") || !doc.hasAttr("upLimit") || !doc.hasAttr("used")) continue;
    const std::string id = doc.getAttr("deviceId");
    PDLLDev3GFlowRecord record{};
    // The record's copy has to fit its fixed field, while the map key below is the whole id.
    BoundedCopy(record.deviceId, id.c_str());
    record.upLimit = doc.getAttrInt("upLimit");
    record.used = doc.getAttrInt("used");
    // The document's state is tested after both numbers are read, so an entry whose reading failed
    // is left out, and the loop condition then stops as well. emplace keeps the first record when
    // an id appears twice.
    if (doc.ok()) flows.emplace(id, record);
  } while (doc.ok() && doc.nextNode("Device"));
}

// A failed reply posts nothing at all. A successful one always posts, with an empty map if the
// body has no block or its document cannot be read.
void Dev3GFlow(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  if (body.m_retVal != 0) return;
  auto e = Make<PDLLDev3GFlowInfo>();
  if (const auto* flow = dynamic_cast<const AskForAreaInfoMsg*>(&body); flow && flow->m_reply.block.data) {
    const OwnedBuffer& block = flow->m_reply.block;
    try {
      // The text ends at the first zero byte or at the block's length, whichever comes first, so a
      // block without a terminator is not read past its end.
      ReadFlows(std::string(block.c_str(), strnlen(block.c_str(), static_cast<size_t>(block.length))), e->m_flows);
    } catch (...) {
      // An exception midway may leave some entries in the map. Clearing it means the client gets
      // either what a finished reading gave or nothing, not a part that looks complete.
      e->m_flows.clear();
    }
  }
  sink.Post(e.get());
}

// The reply document, styled; a request that named a group in its
// "params" gets it carried into the reply's. A reply of another shape is
// rendered as it came.
void JsonTransport(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLGeneralJsonResult>();
  FillBase(*e, body);
  if (const auto* json = dynamic_cast<const GeneralJsonTransportMsg*>(&body)) {
    // A copy, because the group may be written into it while the body is const. The request is
    // held by const reference, and on a const value JsonCpp's operator[] returns null for a
    // missing key instead of adding it.
    Json::Value reply = json->m_jsonResp;
    const Json::Value& request = json->m_jsonReq;
    const bool named = request.isObject() && request.isMember("params") && request["params"].isObject() &&
                       !request["params"]["GroupID"].isNull();
    // Writing a member into a JSON value that is neither an object nor null is an error in
    // JsonCpp, so the shape is checked first. A null reply fits because the write turns it into an
    // object: with GroupID 5 in the request it becomes {"params":{"GroupID":5}}. An array reply is
    // left alone.
    const bool fits = reply.isNull() || (reply.isObject() && (!reply.isMember("params") || reply["params"].isObject()));
    if (named && fits) reply["params"]["GroupID"] = request["params"]["GroupID"];
    e->m_strJson = reply.toStyledString();
  }
  sink.Post(e.get());
}

// Renders the notice's document without the group handling of JsonTransport, since a notice has no
// request to take a group from.
void ScsNotice(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLGeneralJsonResult>();
  FillBase(*e, body);
  if (const auto* notice = dynamic_cast<const SCSMessageNotifyMsg*>(&body)) e->m_strJson = notice->m_message.toStyledString();
  sink.Post(e.get());
}

// The entries a preset reply counts, never more than it holds.
template <class Entry>
std::vector<Entry> PresetsOf(const PtzPointQueryBase<Entry>& reply) {
  const size_t count = std::min<size_t>(reply.m_pointCount, std::size(reply.m_points));
  return std::vector<Entry>(reply.m_points, reply.m_points + count);
}

// A preset list wakes its caller whatever the result; a successful list is
// kept under its channel first (a later list of the channel replaces it).
void PresetList(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // The event goes out at the end on every path. A failed reply still names its channel but does
  // not touch the list kept for that channel.
  auto e = Make<PDLLCallbackPlaybackInfo>();
  FillBase(*e, body);
  // The common head gives the channel id for both list kinds. Which kind it is gets decided
  // further down by the concrete class, as each kind has its own store and entry type.
  if (const auto* presets = dynamic_cast<const PtzPointQueryHead*>(&body)) {
    e->m_strChannelId = std::string(presets->m_channelId, strnlen(presets->m_channelId, sizeof presets->m_channelId));
    if (body.m_retVal == 0) {
      if (const auto* plain = dynamic_cast<const PtzPointQueryMsg*>(&body)) {
        std::vector<PtzPointEntry> list = PresetsOf(*plain);
        sink.Kept().SetPtzPointList(e->m_strChannelId.c_str(), &list);
      } else if (const auto* timed = dynamic_cast<const TimePtzPointQueryMsg*>(&body)) {
        std::vector<TimePtzPointEntry> list = PresetsOf(*timed);
        sink.Kept().SetTimePtzPointList(e->m_strChannelId.c_str(), &list);
      }
    }
  }
  sink.Post(e.get());
}

// A 64-bit event value that carries two of the body's consecutive int32
// fields as the body lays them out: the first in the low word.
int64_t JoinWords(int32_t low, int32_t high) {
  // Both halves pass through uint32_t. Without that on the low half, a negative value would be
  // sign-extended and overwrite the high word. JoinWords(-1, 2) gives 0x00000002FFFFFFFF, and
  // JoinWords(3, 1) gives 4294967299.
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 |
                              static_cast<uint32_t>(low));
}

// The platform's form of an encoder channel id.
void ChannelIdOf(char (&to)[64], const char* deviceId, int32_t channelNo) {
  // Device "1000012" and channel 3 give "1000012$1$0$3". The target is taken by array reference,
  // so sizeof is its 64 bytes, and snprintf cuts a longer id there and terminates it.
  std::snprintf(to, sizeof to, "%s$1$0$%d", deviceId, channelNo);
}

void ShareVideo(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* share = dynamic_cast<const ShareVideoNotifyMsg*>(&body);
  if (share == nullptr) return;
  auto e = Make<PDLLShareVideoInfo>();
  // Never more entries than the notice carries.
  const size_t count = std::min(static_cast<size_t>(std::max(share->m_videoCount, 0)), share->m_videos.size());
  // The stated count and the records present may differ: a count of 5 with 3 records reads 3, and
  // a count of -1 reads none.
  for (size_t i = 0; i < count; ++i) {
    const ShareVideoRecord& v = share->m_videos[i];
    PDLLShareVideoEntry entry{};
    BoundedCopy(entry.id, v.id);
    entry.values[0] = v.type;
    entry.values[1] = v.subStream;
    entry.values[2] = v.mobile;
    // The first of the two times carries the plan's id, not a time; the playback time is the
    // second.
    entry.times[0] = v.planId;
    entry.times[1] = v.playbackTime;
    e->m_entries.push_back(entry);
  }
  // The number of entries really copied, not the one the notice stated, so the client can use it
  // to walk the entries.
  e->m_nCount = static_cast<int32_t>(count);
  BoundedCopy(e->m_szMessage, share->m_message);
  e->m_nSender = share->m_senderId;
  BoundedCopy(e->m_szSenderName, share->m_senderName);
  sink.Post(e.get());
}

// The reply's area holds 256 picture entries of the event's layout, then
// their count.
void FtpPictures(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLFtpPicInfo>();
  FillBase(*e, body);
  const auto* reply = dynamic_cast<const QueryRespFtpPicMsg*>(&body);
  // The size of the whole entry array in bytes, which is also the offset of the count in the area;
  // it is not a number of entries.
  constexpr size_t kEntries = sizeof e->m_entries;
  // The area must reach past the count. This one test covers both copies below, as the entries lie
  // before the count.
  if (reply != nullptr && reply->m_area.size() >= kEntries + sizeof(int32_t)) {
    int32_t count = 0;
    std::memcpy(&count, reply->m_area.data() + kEntries, sizeof count);
    e->m_nCount = std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::size(e->m_entries)));
    // Copies the counted entries and leaves the others as the event was constructed. The bytes are
    // taken over unchanged, so PDLLFtpPicEntry must keep the layout of the area.
    std::memcpy(e->m_entries, reply->m_area.data(), static_cast<size_t>(e->m_nCount) * sizeof(PDLLFtpPicEntry));
    for (PDLLFtpPicEntry& entry : e->m_entries) {  // texts from the peer end inside their fields
      entry.id[sizeof entry.id - 1] = 0;
      entry.second[sizeof entry.second - 1] = 0;
      entry.path[sizeof entry.path - 1] = 0;
    }
  }
  // Reached on every path, so a failed reply or a short area also replaces the kept list with what
  // the event holds. It comes before the post so that a woken caller finds this reply's list.
  sink.Kept().SetFtpPicList(e->m_entries, e->m_nCount);
  sink.Post(e.get());
}

void RemoteFile(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLRemoteFileResult>();
  e->m_nResult = body.m_retVal;
  if (const auto* file = dynamic_cast<const OperatorRemoteFileMsg*>(&body)) {
    BoundedCopy(e->m_szFirst, file->m_firstText);
    BoundedCopy(e->m_szSecond, file->m_secondText);
  }
  sink.Post(e.get());
}

void PtzSitAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* a = dynamic_cast<const PtzSitAlarmInfoMsg*>(&body);
  if (a == nullptr) return;
  auto e = Make<PDLLPtzSitAlarmInfo>();
  BoundedCopy(e->m_szChannelId, a->m_deviceId);
  // The pairs follow the body's layout, not the meaning of the fields: the channel number shares a
  // value with the pan, and the tilt with the zoom. Channel 2 with pan 10 arrives as 42949672962,
  // and the receiver has to split it again.
  e->m_llValues[0] = JoinWords(a->m_channelNo, a->m_nPTZPan);
  e->m_llValues[1] = JoinWords(a->m_nPTZTilt, a->m_nPTZZoom);
  // The flags travel as single bytes, so just the low eight bits of each value reach the event.
  e->m_byValues[0] = static_cast<uint8_t>(a->m_bState);
  e->m_byValues[1] = static_cast<uint8_t>(a->m_bAction);
  e->m_byValues[2] = static_cast<uint8_t>(a->m_bFocusState);
  e->m_byValues[3] = static_cast<uint8_t>(a->m_bEffectiveInTimeSection);
  e->m_nValues[0] = a->m_nPtzActionID;
  e->m_nValues[1] = a->m_dwPresetID;
  e->m_fValue = static_cast<float>(a->m_fFocusPosition);
  e->m_byLast = static_cast<uint8_t>(a->m_bZoomState);
  sink.Post(e.get());
}

void CmsAlarm(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLAlarmSchemeInfo>();
  FillBase(*e, body);
  if (const auto* a = dynamic_cast<const CMSAlarmNotifyMsg*>(&body)) {
    e->m_nValue = a->m_notifyKind;
    e->m_llValues[0] = a->m_param1;
    e->m_llValues[1] = a->m_param2;
    e->m_llValues[2] = JoinWords(a->m_number, a->m_reserved);
    static_assert(sizeof e->m_block == sizeof a->m_notifyText);
    // The block is copied whole and byte for byte, with no terminator added and no cut at a zero
    // byte. The assertion above makes a size change in either struct a compile error instead of an
    // overrun.
    std::memcpy(e->m_block, a->m_notifyText, sizeof e->m_block);
  }
  sink.Post(e.get());
}

void NetAlarmHost(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* r = dynamic_cast<const AHostReportMsg*>(&body);
  if (r == nullptr) return;
  auto e = Make<PDLLNetAlarmHostStatus>();
  BoundedCopy(e->m_szHostId, r->m_hostId);
  std::copy_n(r->m_values, 3, e->m_nValues);
  sink.Post(e.get());
}

void VideoAlarmHost(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* r = dynamic_cast<const ReportAlarmHostStatusMsg*>(&body);
  if (r == nullptr) return;
  auto e = Make<PDLLVideoAlarmHostStatus>();
  BoundedCopy(e->m_szHostId, r->m_hostId);
  e->m_nValues[0] = r->m_status;
  e->m_nValues[1] = r->m_value;
  sink.Post(e.get());
}

void DeviceSnap(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = Make<PDLLRemoteDeviceSnapResult>();
  e->m_nResult = body.m_retVal;
  e->m_nSeq = body.m_sequence;
  if (const auto* snap = dynamic_cast<const DeviceSnapNotifyMsg*>(&body)) {
    // The body holds the device id and the channel number apart. They are joined here into the
    // channel id the client knows, while the picture path is passed on as it came.
    ChannelIdOf(e->m_szChannelId, snap->m_text1.c_str(), snap->m_value);
    BoundedCopy(e->m_szPicturePath, snap->m_text2.c_str());
  }
  sink.Post(e.get());
}

// The schedule and dispatch notices carry the sequence and result, not the type.
template <class Event>
dsl::DRef<Event> NoticeEvent(const VPSDKCBMessage& body) {
  auto e = Make<Event>();
  e->m_nSeq = body.m_sequence;
  e->m_nResult = body.m_retVal;
  return e;
}

void ScheduleChange(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = NoticeEvent<PDLLBusScheduleChange>(body);
  if (const auto* n = dynamic_cast<const NotifyScheduleChangeMsg*>(&body)) e->m_nScheduleId = n->m_value;
  sink.Post(e.get());
}

// Like the other two notices built by NoticeEvent, this one is posted even when the body is of
// another class; the event then has its sequence and result and nothing more.
void ScheduleStateChange(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = NoticeEvent<PDLLBusScheduleStateChange>(body);
  if (const auto* n = dynamic_cast<const NotifyScheduleStateChangeMsg*>(&body)) {
    e->m_nLeading = n->m_value;
    BoundedCopy(e->m_szFirst, n->m_text1.c_str());
    e->m_nValues[0] = n->m_values[0];
    e->m_nValues[1] = n->m_values[1];
    BoundedCopy(e->m_szSecond, n->m_text2.c_str());
  }
  sink.Post(e.get());
}

void DispatchInfo(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = NoticeEvent<PDLLNotifyDispatchInfo>(body);
  if (const auto* n = dynamic_cast<const NotifyDispatchInfoMsg*>(&body)) {
    e->m_nLeading = n->m_value;
    BoundedCopy(e->m_szFirst, n->m_text1.c_str());
    BoundedCopy(e->m_szSecond, n->m_text2.c_str());
    std::copy_n(n->m_values, 3, e->m_nValues);
  }
  sink.Post(e.get());
}

// ---- Rows that keep a result for later reading --------------------------------

using Keep = void (*)(const VPSDKCBMessage& body, PDLLKeptResults& kept);

// Kept before the plain result is posted, so the woken caller finds it.
template <Keep keep>
void KeepThenPlain(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // The keeper is a template argument, so each use is a plain function that fits the table's
  // handler type. A keeper receives the kept results and not the sink, so it cannot post; when it
  // finds a body of another class it does not stop the plain result.
  keep(body, sink.Kept());
  Plain(body, sink);
}

constexpr const char* kFavoritesFile = "favorite.xml";

// Replies for other files wake the caller without being kept. The name must match exactly,
// including case.
void KeepOwnerFile(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* file = dynamic_cast<const GetOwnerFileMsg*>(&body);
  // The buffer's length counts its bytes; the kept file's its terminator too.
  if (file && std::strcmp(file->m_fileName, kFavoritesFile) == 0)
    kept.SetOwnerFile(file->m_data.c_str(), file->m_data.length + 1);
}

// m_retVal is not looked at, so a failed reply of this class is handed to the kept results too.
// The TV wall keepers below do test it.
void KeepConfigInfo(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* config = dynamic_cast<const GetConfigInfoMsg*>(&body)) kept.SetConfigInfo(config->m_addr, config->m_port);
}

void KeepUserOrgInfo(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* org = dynamic_cast<const UserOrgInfoMsg*>(&body)) kept.SetUserOrgInfo(org->m_data.c_str());
}

// Keeps the reply as styled text for the rows that go through KeepThenPlain. The command served by
// JsonTransport posts its document in the event instead.
void KeepGeneralJson(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* json = dynamic_cast<const GeneralJsonTransportMsg*>(&body))
    kept.SetGeneralJson(json->m_jsonResp.toStyledString().c_str());
}

void KeepPtzTimeTask(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* task = dynamic_cast<const PtzTimeTaskSetMsg*>(&body)) kept.SetPtzTimeTask(task->m_document.c_str());
}

void KeepLastGpsStatus(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* gps = dynamic_cast<const AskForAreaInfoMsg*>(&body)) kept.SetLastGpsStatus(gps->m_reply.block.c_str());
}

// One function for several commands, chosen at compile time by the body class, its JSON member and
// the setter. The styled string is a temporary that ends with the statement, so a setter must copy
// the text and not hold on to the pointer.
template <class Body, Json::Value Body::*document, int32_t (PDLLKeptResults::*set)(const char*)>
void KeepDocument(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* b = dynamic_cast<const Body*>(&body)) (kept.*set)((b->*document).toStyledString().c_str());
}

// The walls of a listing answered 0, never more records than the body holds
// whatever count it states.
void KeepTvWallList(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* list = dynamic_cast<const GetTvWallListMsg*>(&body);
  if (list == nullptr || body.m_retVal != 0) return;
  // The clamp bounds the count to the records present: a stated 10 with 4 walls passes 4, and a
  // negative count passes 0.
  const int32_t count = std::clamp<int32_t>(list->m_count, 0, static_cast<int32_t>(list->m_walls.size()));
  kept.SetTvWallList(list->m_walls.data(), count);
}

// A wall's layout answered 0 replaces what is kept of that wall; a document
// the layout reader cannot read keeps what was kept, and the caller still
// gets the platform's answer.
void KeepTvWallInfo(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* info = dynamic_cast<const GetTvWallInfoMsg*>(&body);
  if (info == nullptr || body.m_retVal != 0) return;
  kept.SetTvWallInfo(info->m_data.c_str());
}

// A wall's tasks answered 0 replace the task list the handle keeps, an empty
// answer too: the list kept is always the platform's last answer, never an
// earlier wall's tasks.
void TvWallSchemeList(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* list = dynamic_cast<const GetTvWallSchemeListMsg*>(&body);
  // The sink may have no task object. The reply is then passed on as a plain result and nothing is
  // stored.
  CPDLLTvWallTask* task = sink.TvWallTask();
  // A failed reply leaves the kept list alone; the caller learns of the failure from the plain
  // result below.
  if (list != nullptr && task != nullptr && body.m_retVal == 0) {
    const int32_t count = std::clamp<int32_t>(list->m_count, 0, static_cast<int32_t>(list->m_tasks.size()));
    task->KeepSchemeList(list->m_tasks.data(), count);
  }
  Plain(body, sink);
}

// The platform's refusal (status 531) of a task's document: the scheme the
// handle loaded before is no longer the platform's and is forgotten.
constexpr int32_t kSchemeRefusedResult = 1000531;

// A task's document the reply carries is loaded into the handle's scheme
// before the caller wakes; one that cannot be read answers the caller with
// the reader's result instead of the reply's.
void TvWallSchemeInfo(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* info = dynamic_cast<const GetTvWallSchemeInfoMsg*>(&body);
  CPDLLTvWallTask* task = sink.TvWallTask();
  // Built before the scheme is loaded because its result may still be changed, and posted at the
  // very end.
  auto event = PlainEvent(body);
  if (info != nullptr && task != nullptr && info->m_schemeFlag == 1) {
    const OwnedBuffer& scheme = info->m_scheme;
    // The scheme's text ends at its first zero byte or at the stated length. A negative length
    // counts as 0, as the cast to size_t would otherwise turn it into a huge bound.
    const auto length = static_cast<int32_t>(strnlen(scheme.c_str(), static_cast<size_t>(std::max(scheme.length, 0))));
    const int32_t loaded = task->LoadScheme(scheme.c_str(), length);
    // If the reply says 0 and the reader returns -3, the caller gets -3, with the sequence and
    // command unchanged. A reader result of 0 leaves the reply's own result standing, a failed one
    // included. The refusal test below looks at the value that comes out of this.
    if (loaded != 0) event->m_nResult = loaded;
  }
  // Forgotten before the post: the caller may read the scheme as it wakes.
  if (event->m_nResult == kSchemeRefusedResult && task != nullptr) task->ClearScheme();
  sink.Post(event.get());
}

// The position a PTZ query answered, under the query's channel.
void KeepPtzSitInfo(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* sit = dynamic_cast<const QueryPtzSitInfoMsg*>(&body);
  if (sit == nullptr) return;
  PDLLPtzSitInfo info;
  info.x = sit->m_locationX;
  info.y = sit->m_locationY;
  info.zoom = sit->m_locationZoom;
  kept.SetPtzSitInfo(sit->m_channelId, info);
}

void KeepPtzSitSubscribe(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* sub = dynamic_cast<const SubPtzSitInfoMsg*>(&body)) kept.SetPtzSitSubscribe(sub->m_subFlag);
}

// The schemes a list names, never more than the body holds.
void KeepSchemeList(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* list = dynamic_cast<const GetSchemeListMsg*>(&body);
  // A body of another class still reaches the setter, with null, where most keepers return without
  // a call. KeepTimeTemplates does the same.
  kept.SetSchemeList(list ? &list->m_schemes : nullptr);
}

void KeepSchemeFile(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* file = dynamic_cast<const GetSchemeFileMsg*>(&body);
  if (file == nullptr) return;
  PDLLSchemeFile copy;
  copy.schemeId = file->m_schemeId;
  copy.status = file->m_status;
  BoundedCopy(copy.schemeName, file->m_schemeName);
  copy.templateId = file->m_templateId;
  BoundedCopy(copy.desc, file->m_desc);
  // The data is copied by its length and not as text, so zero bytes inside it survive. Without
  // data the copy's field stays empty.
  if (file->m_schemeData.data) copy.data.assign(file->m_schemeData.data.get(), static_cast<size_t>(file->m_schemeData.length));
  // The address of a local: the setter has to take what it needs before it returns.
  kept.SetSchemeFile(&copy);
}

void KeepTimeTemplates(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* templates = dynamic_cast<const TimeTemplateMsg*>(&body);
  kept.SetTimeTemplates(templates ? &templates->m_templates : nullptr);
}

// Alarm counts and lists are kept under the id their query asked about.
void KeepAlarmCount(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* count = dynamic_cast<const QueryAlarmCountMsg*>(&body))
    kept.SetAlarmCount(count->m_condition.cameraId, count->m_totalCount);
}

void KeepAlarmList(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* query = dynamic_cast<const QueryAlarmMsg*>(&body);
  if (query == nullptr) return;
  std::vector<PDLLAlarmSummary> list;
  // The records are raw bytes, read through accessors at fixed offsets. The first two values are
  // neighbouring 32-bit integers at offsets 0 and 4; the others sit at the offsets AlarmRecord
  // names.
  for (const AlarmRecord& r : query->m_records) {
    PDLLAlarmSummary a;
    a.first = r.Int32At(0);
    a.second = r.Int32At(sizeof(int32_t));
    // Copies the full width of the field without adding a terminator, so whoever reads this text
    // must bound it by the field's size.
    std::memcpy(a.text, r.bytes + AlarmRecord::kTextOffset, sizeof a.text);  // copied as they stand
    a.third = r.Int32At(AlarmRecord::kInt72);
    a.time = r.Int64At(AlarmRecord::kInt64At80);
    a.last = r.Int32At(AlarmRecord::kInt4452);
    list.push_back(a);
  }
  // Called for an answer without records as well, with an empty list for the queried id.
  kept.SetAlarmList(query->m_condition.cameraId, &list);
}

// The named zones only, in order; the list kept before is dropped.
void KeepDefences(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  const auto* defences = dynamic_cast<const QueryDefInfoMsg*>(&body);
  if (defences == nullptr) return;
  std::vector<PDLLDefenceEntry> list;
  for (const DefenceRecord& r : defences->m_defences) {
    // An unnamed zone is one whose name starts with a zero byte. Skipping it closes the gap: zones
    // "A", unnamed and "C" become entries 0 and 1, so an entry's index is not the zone's position
    // in the reply.
    if (r.name[0] != 0) list.push_back(r);
  }
  kept.SwapDefenceList(list);
}

// What the platform answered an added area: its new id, which the central
// client copies into the body.
void KeepAreaInfo(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  // The length passed leaves out the terminator, so the id "A12" passes 3. KeepOwnerFile counts it
  // in, so the two setters must not be treated alike.
  if (const auto* area = dynamic_cast<const AddAreaMsg*>(&body))
    kept.SetAreaInfo(area->m_areaId.c_str(), static_cast<int32_t>(std::strlen(area->m_areaId.c_str())));
}

void KeepPhoneSubscribe(const VPSDKCBMessage& body, PDLLKeptResults& kept) {
  if (const auto* phone = dynamic_cast<const SetPhoneSubscribeMsg*>(&body)) kept.SetPhoneSubscribe(phone->m_subscription);
}

// The server info is kept after the caller is woken.
void ServerInfo(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // The reverse of the order in KeepThenPlain, which is why this command has a handler of its own
  // and not a keeper.
  Plain(body, sink);
  if (const auto* info = dynamic_cast<const GetServerInfoMsg*>(&body))
    sink.Kept().SetServerInfo(info->m_answer.c_str(), info->m_serverType);
}

// ---- The table ----------------------------------------------------------------

struct Row {
  // Both ends belong to the range: the row 211 to 218 takes 211, 218 and the numbers between. A
  // single command has the same number twice.
  int32_t first;
  int32_t last;
  // Must not be null, as it is called without a check. A command that should do nothing is left
  // out of the table or given Nothing.
  Translate translate;
};

// Types not listed post nothing (among them 82, 302 and 407 to 409).
constexpr Row kRows[] = {
    {VPSDK_CMD_GENERAL_JSON_TRANSPORT, VPSDK_CMD_GENERAL_JSON_TRANSPORT, JsonTransport},
    {VPSDK_CMD_LOGIN, VPSDK_CMD_LOGIN_ENCRYPTED, Login},
    {VPSDK_CMD_LOGOUT, VPSDK_CMD_LOGOUT, Logout},
    {VPSDK_CMD_GET_GROUP, VPSDK_CMD_GET_GROUP, TreeReply},
    {VPSDK_CMD_ORG_CHANGE, VPSDK_CMD_ORG_CHANGE, rows::OrgChange},
    {11, 11, Plain},
    {VPSDK_CMD_GET_OWNER_FILE, VPSDK_CMD_GET_OWNER_FILE, KeepThenPlain<KeepOwnerFile>},
    {13, 13, Plain},
    {VPSDK_CMD_GET_CONFIG_INFO, VPSDK_CMD_GET_CONFIG_INFO, KeepThenPlain<KeepConfigInfo>},
    {22, 22, Plain},
    {VPSDK_CMD_USER_ORG_INFO, VPSDK_CMD_USER_ORG_INFO, KeepThenPlain<KeepUserOrgInfo>},
    {24, 24, Plain},
    {VPSDK_CMD_USER_DATE_CHANGE, VPSDK_CMD_USER_DATE_CHANGE, rows::DataChange},
    {VPSDK_CMD_SHARE_VIDEO_NOTIFY, VPSDK_CMD_SHARE_VIDEO_NOTIFY, ShareVideo},
    {33, 33, Plain},
    {VPSDK_CMD_GET_GROUP_BY_TYPE, VPSDK_CMD_GET_GROUP_BY_TYPE, rows::GroupsByType},
    {VPSDK_CMD_GET_SERVER_INFO, VPSDK_CMD_GET_SERVER_INFO, ServerInfo},
    {VPSDK_CMD_VSST_GROUP_CHANGED, VPSDK_CMD_VSST_GROUP_CHANGED, rows::GroupChanged},
    {48, 48, Issue},
    {VPSDK_CMD_QUERY_RESP_FTP_PIC, VPSDK_CMD_QUERY_RESP_FTP_PIC, FtpPictures},
    {51, 52, Plain},
    {60, 60, Plain},
    {VPSDK_CMD_OPERATOR_REMOTE_FILE, VPSDK_CMD_OPERATOR_REMOTE_FILE, RemoteFile},
    {69, 70, KeepThenPlain<KeepGeneralJson>},
    {VPSDK_CMD_VIDEO_RTSP_DISCONNECT, VPSDK_CMD_VIDEO_RTSP_DISCONNECT, RtspDisconnect},
    {VPSDK_CMD_OPEN_VIDEO, VPSDK_CMD_CLOSE_VIDEO, Plain},
    {152, 152, Plain},
    {203, 203, Plain},
    {204, 205, PresetList},
    {206, 206, Plain},
    {VPSDK_CMD_PTZ_TIME_TASK_QUERY, VPSDK_CMD_PTZ_TIME_TASK_QUERY, KeepThenPlain<KeepPtzTimeTask>},
    {209, 209, Plain},
    {211, 218, Plain},
    {VPSDK_CMD_QUERY_PTZ_SIT_INFO, VPSDK_CMD_QUERY_PTZ_SIT_INFO, KeepThenPlain<KeepPtzSitInfo>},
    {VPSDK_CMD_PTZ_SIT_ALARM_INFO, VPSDK_CMD_PTZ_SIT_ALARM_INFO, PtzSitAlarm},
    {VPSDK_CMD_PTZ_STATUS_QUERY, VPSDK_CMD_PTZ_STATUS_QUERY, Plain},
    {VPSDK_CMD_SUB_PTZ_SIT_INFO, VPSDK_CMD_SUB_PTZ_SIT_INFO, KeepThenPlain<KeepPtzSitSubscribe>},
    {240, 240, DeviceStatus},
    {242, 242, ChannelStatus},
    {304, 310, Plain},
    {316, 316, LogStreamException},
    {VPSDK_CMD_START_TALK, VPSDK_CMD_START_TALK, StartTalk},
    {403, 405, Plain},
    {VPSDK_CMD_TALK_EXPECTION, VPSDK_CMD_TALK_EXPECTION, TalkEnded},
    {410, 411, Plain},
    {VPSDK_CMD_GET_SCHEME_LIST, VPSDK_CMD_GET_SCHEME_LIST, KeepThenPlain<KeepSchemeList>},
    {VPSDK_CMD_GET_SCHEME_FILE, VPSDK_CMD_GET_SCHEME_FILE, KeepThenPlain<KeepSchemeFile>},
    {VPSDK_CMD_SAVE_SCHEME_FILE, VPSDK_CMD_DEL_SCHEME_FILE, Plain},
    {VPSDK_CMD_TIME_TEMPLATE, VPSDK_CMD_TIME_TEMPLATE, KeepThenPlain<KeepTimeTemplates>},
    {459, 459, ReportAlarm},
    {VPSDK_CMD_SET_ALARM_ENABLE, VPSDK_CMD_SET_ALARM_ENABLE, Plain},
    {VPSDK_CMD_QUERY_ALARM_COUNT, VPSDK_CMD_QUERY_ALARM_COUNT, KeepThenPlain<KeepAlarmCount>},
    {VPSDK_CMD_QUERY_ALARM, VPSDK_CMD_QUERY_ALARM, KeepThenPlain<KeepAlarmList>},
    {VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, Plain},
    {VPSDK_CMD_CMS_ALARM_NOTIFY, VPSDK_CMD_CMS_ALARM_NOTIFY, CmsAlarm},
    {466, 466, Plain},
    {VPSDK_CMD_ADS_PECCANCY_ALARM, VPSDK_CMD_ADS_PECCANCY_ALARM, rows::PeccancyAlarm},
    {554, 554, Plain},
    {VPSDK_CMD_QUERY_DEF_INFO, VPSDK_CMD_QUERY_DEF_INFO, KeepThenPlain<KeepDefences>},
    {563, 563, DeviceStatus},
    {VPSDK_CMD_A_HOST_REPORT, VPSDK_CMD_A_HOST_REPORT, NetAlarmHost},
    {VPSDK_CMD_GET_TV_WALL_LIST, VPSDK_CMD_GET_TV_WALL_LIST, KeepThenPlain<KeepTvWallList>},
    {VPSDK_CMD_GET_TV_WALL_INFO, VPSDK_CMD_GET_TV_WALL_INFO, KeepThenPlain<KeepTvWallInfo>},
    {604, 604, Plain},
    {VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, TvWallSchemeList},
    {VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, VPSDK_CMD_GET_TV_WALL_SCHEME_INFO, TvWallSchemeInfo},
    {614, 615, Plain},
    {618, 618, Plain},
    {VPSDK_CMD_PIC_DP_ALARM, VPSDK_CMD_PIC_DP_ALARM, rows::TrafficAlarm},
    {VPSDK_CMD_PIC_WANTED_ALARM, VPSDK_CMD_PIC_WANTED_ALARM, rows::WantedAlarm},
    {712, 712, Plain},
    {VPSDK_CMD_REPORT_TRAFFIC_FLOW, VPSDK_CMD_REPORT_TRAFFIC_FLOW, rows::TrafficFlow},
    {VPSDK_CMD_REPORT_DEV_TRAFFIC_FLOW, VPSDK_CMD_REPORT_DEV_TRAFFIC_FLOW, rows::DevTrafficFlow},
    {715, 715, Plain},
    {VPSDK_CMD_WRITE_TRAFFIC_VIOLATION, VPSDK_CMD_WRITE_TRAFFIC_VIOLATION, rows::WriteViolation},
    {VPSDK_CMD_QUERY_TRAFFIC_VIOLATION, VPSDK_CMD_QUERY_TRAFFIC_VIOLATION, rows::QueryViolation},
    {VPSDK_CMD_REPORT_SPAN_TEST, VPSDK_CMD_REPORT_SPAN_TEST, rows::AreaSpeed},
    {1002, 1003, Plain},
    {VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, KeepThenPlain<KeepLastGpsStatus>},
    {VPSDK_CMD_ADD_AREA, VPSDK_CMD_ADD_AREA, KeepThenPlain<KeepAreaInfo>},
    {VPSDK_CMD_DEL_AREA, VPSDK_CMD_UPLOAD_RELATION, Plain},
    {1015, 1015, Bare<PDLLAreaChangeInfo>},
    {1016, 1016, Bare<PDLLRelationChangeInfo>},
    {1018, 1020, Plain},
    {VPSDK_CMD_DEVICE_SNAP_NOTIFY, VPSDK_CMD_DEVICE_SNAP_NOTIFY, DeviceSnap},
    {1037, 1037, Dev3GFlow},
    {VPSDK_CMD_GET_OWN_LINE_INFO, VPSDK_CMD_GET_OWN_LINE_INFO,
     KeepThenPlain<KeepDocument<GetOwnLineInfoMsg, &GetOwnLineInfoMsg::m_lines, &PDLLKeptResults::SetOwnLineInfo>>},
    {VPSDK_CMD_GET_BUS_SCHEDULE, VPSDK_CMD_GET_BUS_SCHEDULE,
     KeepThenPlain<KeepDocument<GetBusScheduleMsg, &GetBusScheduleMsg::m_schedule, &PDLLKeptResults::SetBusSchedule>>},
    {VPSDK_CMD_GET_LAST_STATIONS, VPSDK_CMD_GET_LAST_STATIONS,
     KeepThenPlain<KeepDocument<GetLastStationsMsg, &GetLastStationsMsg::m_stations, &PDLLKeptResults::SetLastStations>>},
    {VPSDK_CMD_NOTIFY_SCHEDULE_CHANGE, VPSDK_CMD_NOTIFY_SCHEDULE_CHANGE, ScheduleChange},
    {VPSDK_CMD_NOTIFY_SCHEDULE_STATE_CHANGE, VPSDK_CMD_NOTIFY_SCHEDULE_STATE_CHANGE, ScheduleStateChange},
    {VPSDK_CMD_NOTIFY_DISPATCH_INFO, VPSDK_CMD_NOTIFY_DISPATCH_INFO, DispatchInfo},
    {1105, 1106, Plain},
    {1603, 1603, Plain},
    {VPSDK_CMD_REPORT_ALARM_HOST_STATUS, VPSDK_CMD_REPORT_ALARM_HOST_STATUS, VideoAlarmHost},
    {VPSDK_CMD_SET_PHONE_SUBSCRIBE, VPSDK_CMD_SET_PHONE_SUBSCRIBE, KeepThenPlain<KeepPhoneSubscribe>},
    {3012, 3012, ScsNotice},
    {3013, 3013, Plain},
    {3014, 3014, ScsNotice},
};

// Walks the table from the top and takes the first row that matches, so where two ranges overlap
// the earlier row wins. The rows need not be sorted for the search to work.
Translate Find(int32_t type) {
  for (const Row& row : kRows) {
    if (type >= row.first && type <= row.last) return row.translate;
  }
  return Nothing;
}

}  // namespace

// Defined outside the unnamed namespace so that other source files can build the same event.
// PlainEvent above forwards to it, which keeps the three base fields of a plain result in one
// place.
dsl::DRef<PDLLCallbackInfo> PlainEventOf(const VPSDKCBMessage& body) {
  auto e = dsl::MakeRef<PDLLCallbackInfo>();
  e->m_nSeq = body.m_sequence;
  e->m_nResult = body.m_retVal;
  e->m_nCmd = body.m_cmd;
  return e;
}

// Runs the handler on the calling thread and returns 0 whatever happens, including for a type
// without a row; a failure reaches the client through the event's result. The body is borrowed for
// the call, so a handler must copy what it wants to keep.
int32_t TranslateMessage(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  DSL_LOG_DEBUG("CPDLLVpsdk::VPSDKCallback(...) m_cmd[%d] m_retVal[%d] m_sequence[%d]", body.m_cmd, body.m_retVal,
                body.m_sequence);
  Find(body.m_cmd)(body, sink);
  return 0;
}

}  // namespace VPSdk::pdll
