/*
 * Turns the caller's media messages into requests to the central platform, and turns its replies
 * back into results in the message that waited. A Handle method picks the body by its type, names
 * the camera where one is needed, fills a request and hands it to the session together with the
 * message and a fresh sequence number. For streams, talks and recording queries, an On...Reply
 * method later fills that same message's body and answers it. The state kept between calls is
 * m_openStreams: a video reply adds an entry under the platform session, a stop erases it and
 * OpenedStream reads it.
 */
#include "platform/client/cms/CMSMediaRequests.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/TalkMessages.h"
#include "platform/protocol/live/VideoMessages.h"
#include "platform/protocol/recording/PtzExtraMessages.h"
#include "platform/protocol/recording/TvWallTaskMessages.h"
#include "platform/protocol/recording/ShareVideoMessages.h"
#include "platform/protocol/recording/TalkRecordMessages.h"

namespace VPSdk {

namespace {

// The talk type whose camera id names a channel (other types name a device).
constexpr int32_t kChannelTalk = 2;

// The token mode that asks for the stream URL without its token.
constexpr int32_t kUrlAlone = -1;

// "device$channel", cut to the platform's width.
std::string CameraName(const std::string& deviceId, int32_t channelNo) {
  // Device "1000001" and channel 3 give "1000001$3".
  std::string name = deviceId + "$" + std::to_string(channelNo);
  if (name.size() > CMSMediaRequests::kCameraIdMax) name.resize(CMSMediaRequests::kCameraIdMax);
  return name;
}

// By text: the channel number after the last "$", the device id what is left
// once the last three "$"-fields are cut off; "" without any "$".
std::string CameraIdByText(const char* channelId) {
  // A null id is read as an empty one, which has no "$" and so gives "". With the id
  // "1000001$1$0$3" the number is 3 and the device "1000001", so the name is "1000001$3", without
  // a look at the device tree.
  const std::string id(channelId ? channelId : "");
  const int32_t channelNo = GetChannelNoFromCameraId(id);
  if (channelNo < 0 && id.find('$') == std::string::npos) return "";
  std::string deviceId;
  GetDeviceIdFromCameraId(id, &deviceId);
  return CameraName(deviceId, channelNo);
}

}  // namespace

// ---- Camera names ----------------------------------------------------------------

std::string CMSMediaRequests::CameraIdByTree(const char* channelId, std::string* deviceId) const {
  // Returns "" for a null or empty id, for a client without an entity or main tree, and for a
  // channel the tree does not hold; callers take "" to mean an unknown camera.
  if (channelId == nullptr || channelId[0] == 0 || m_context.entity == nullptr) return "";
  DGP::DGroupParser* tree = ParserOf(m_context.entity->GetMainTree());
  DGP::EncChannelInfo record;
  if (tree == nullptr || tree->GetChannelInfo(channelId, &record) != 0) return "";
  // Written on success alone, so a caller's string keeps its old content when the lookup fails.
  if (deviceId) *deviceId = record.deviceId.c_str();
  // The number comes from the tree's record, not from the digits at the end of the caller's id.
  return CameraName(record.deviceId.c_str(), record.channelIndex);
}

// The order of the tests matters: m_byChannel wins over m_noCheck. In that first case m_cameraId
// holds a device id and the number comes from m_channelNo; in the other two it holds a channel id.
// Only the last way needs the channel to be in the device tree.
std::string CMSMediaRequests::CameraIdOfOpen(OpenVideoMsg& body) const {
  if (body.m_byChannel) return CameraName(body.m_cameraId, body.m_channelNo);
  if (body.m_noCheck == 1) return CameraIdByText(body.m_cameraId);
  return CameraIdByTree(body.m_cameraId);
}

// ---- Stream requests -------------------------------------------------------------

int32_t CMSMediaRequests::SendRequestVideo(VPSDKMessage* msg, const std::string& cameraId, int32_t mediaType,
                                           int32_t streamType) {
  // The three callers pass the name on unchecked, so this one test turns a failed lookup into
  // kCameraUnknown before anything is sent.
  if (cameraId.empty()) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUVideoRequest>();
  // A media or stream type that the request's field cannot hold is refused here rather than sent
  // as a different number.
  if (!FieldFit()(request->type, mediaType)(request->streamtype, streamType)) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, cameraId.c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSMediaRequests::HandleRequestVideo(VPSDKMessage* msg) {
  auto* body = msg->Body<OpenVideoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendRequestVideo(msg, CameraIdOfOpen(*body), body->m_mediaType, body->m_streamType);
}

// Unlike HandleRequestVideo, this takes the camera by the device tree alone, so a channel the tree
// lacks is answered kCameraUnknown.
int32_t CMSMediaRequests::HandleRequestVideoEx(VPSDKMessage* msg) {
  auto* body = msg->Body<OpenVideoExMsgEx>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendRequestVideo(msg, CameraIdByTree(body->m_cameraId), body->m_mediaType, body->m_streamType);
}

// Sends the same platform request as the two opens. The difference shows in OnRequestVideoReply,
// which recognises GetStreamUrlMsg and writes a URL instead of opening details.
int32_t CMSMediaRequests::HandleRequestStreamUrl(VPSDKMessage* msg) {
  auto* body = msg->Body<GetStreamUrlMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendRequestVideo(msg, CameraIdByTree(body->m_cameraId), body->m_mediaType, body->m_streamType);
}

// One reply class serves three kinds of waiting message, so the body's type decides which fields
// are filled. The stream is then recorded and the message answered 0. A reply of another class
// changes neither the body nor m_openStreams.
void CMSMediaRequests::OnRequestVideoReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* answer = dynamic_cast<cfl::CFLCUVideoResponse*>(reply);
  if (answer == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  const std::string url = Cut(answer->url, kStreamUrlMax);
  // The stream's session and token are the platform's numbers, handed back
  // as they came (the stop, the RTSP address): the caller keeps their bits.
  const auto session = static_cast<int32_t>(answer->session);
  // The cast can make the number negative: a token of 4000000000 is stored as -294967296.
  // Converting it back to uint32_t gives the platform's number again.
  const auto token = static_cast<int32_t>(answer->token);
  if (auto* open = waiting->Body<OpenVideoExMsg>()) {
    open->m_rtspUrl = url;
    open->m_sessionForCMS = session;
    open->m_token = token;
    open->m_vsFlag = 0;  // the ordinary answer road, whatever the body held
  } else if (auto* ex = waiting->Body<OpenVideoExMsgEx>()) {
    ex->m_rtspUrl = url;
    ex->m_sessionForCMS = session;
    ex->m_token = token;
  } else if (auto* stream = waiting->Body<GetStreamUrlMsg>()) {
    // The token is written from the reply's unsigned value, not from the signed copy above:
    // 4000000000 gives "?token=4000000000", where the copy would give a negative number. With
    // kUrlAlone the address goes out without it.
    const std::string full =
        stream->m_tokenMode == kUrlAlone ? url : url + "?token=" + std::to_string(answer->token);
    BoundedCopy(stream->m_url, full.c_str());
    stream->m_sessionForCMS = session;
  }
  // Keyed by the signed form of the session, the same form the caller gets back and later names in
  // its stop. A session number that comes again replaces the earlier entry.
  m_openStreams[session] = OpenStream{url, answer->token};
  // The token is masked because RTSP requests carry it to reach the stream; keep its value out of
  // the log.
  DSL_LOG_INFO("[PSDK] CMSClientMdl::OnRequestVideoResponse: sequence[%d], session[%d], token[***]",
               waiting->GetInnerMsg()->m_sequence, session);
  waiting->Reply(0);
}

// Shared by the stops of opened videos and of stream URLs, since both kinds were recorded by the
// same reply method. The entry goes before the request is sent, so OpenedStream stops offering the
// stream at once, whatever the platform answers. Erasing an unknown session does nothing.
int32_t CMSMediaRequests::SendStopVideo(VPSDKMessage* msg, int32_t sessionForCMS) {
  m_openStreams.erase(sessionForCMS);
  auto request = dsl::MakeRef<cfl::CFLCUStopVideoRequest>();
  // The session is the platform's own number: it goes back as it came.
  if (!FieldFit().Bits(request->session, sessionForCMS)) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// When it returns false, url and token are left untouched, so the caller must test the result
// before using them.
bool CMSMediaRequests::OpenedStream(int32_t session, std::string* url, uint32_t* token) const {
  auto it = m_openStreams.find(session);
  if (it == m_openStreams.end()) return false;
  *url = it->second.url;
  *token = it->second.token;
  return true;
}

int32_t CMSMediaRequests::HandleStopVideo(VPSDKMessage* msg) {
  auto* body = msg->Body<CloseVideoExMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendStopVideo(msg, body->m_sessionForCMS);
}

// This body calls the number m_sessionId, but it must be the platform session that
// OnRequestVideoReply stored in the m_sessionForCMS of the stream URL message.
int32_t CMSMediaRequests::HandleStopStreamUrl(VPSDKMessage* msg) {
  auto* body = msg->Body<CloseStreamUrlMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  return SendStopVideo(msg, body->m_sessionId);
}

// ---- Talks ------------------------------------------------------------------------

bool CMSMediaRequests::TalkTarget(const char* cameraId, int32_t talkType, std::string* device,
                                  uint32_t* channelNo) const {
  // For the other talk types the id goes out as a device id, cut to kCameraIdMax, with channel 0.
  // No tree is asked, so this branch cannot fail.
  if (talkType != kChannelTalk) {
    *device = Cut(cameraId, kCameraIdMax);
    *channelNo = 0;
    return true;
  }
  // The name itself is dropped: the call proves that the tree knows the channel and fills in the
  // device id. The channel number is then read from the text of the id, with a negative result
  // raised to 0.
  if (CameraIdByTree(cameraId, device).empty()) return false;
  *channelNo = static_cast<uint32_t>(std::max(0, GetChannelNoFromCameraId(cameraId)));
  return true;
}

int32_t CMSMediaRequests::HandleRequestTalk(VPSDKMessage* msg) {
  auto* body = msg->Body<StartTalkExMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUStartTalkRequest>();
  std::string device;
  // TalkTarget writes the channel number straight into the request; on failure the request is
  // dropped unsent.
  if (!TalkTarget(body->m_cameraId, body->m_talkType, &device, &request->channelno)) return kCameraUnknown;
  BoundedCopy(request->cameraid, device.c_str());
  FieldFit fit;
  // The same fit object runs through both statements, so the test on the next line is the one
  // check for all four values.
  fit(request->type, body->m_talkType)(request->autiotype, body->m_audioType)(request->audiobit, body->m_audioBits);
  if (!fit(request->auSampleRate, body->m_sampleRate)) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// Both the reply's class and the waiting body's type must match. The body is written only after
// every check has passed, so an unreadable answer leaves it as the caller sent it.
void CMSMediaRequests::OnRequestTalkReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* answer = dynamic_cast<cfl::CFLCUStartTalkResponse*>(reply);
  auto* body = waiting->Body<StartTalkExMsg>();
  if (answer == nullptr || body == nullptr) {
    AnswerUnreadReply(waiting);
    return;
  }
  // The audio's type, bits and rate are values: one the caller's field
  // cannot hold makes the answer unreadable (never a negative rate).
  int32_t audio[3] = {};
  // The values go into a local array first, because the body must not be half filled when a later
  // one fails. A sample rate of 3000000000, for example, is above the int32_t limit of 2147483647
  // and makes the whole reply unreadable.
  if (!FieldFit()(audio[0], answer->autiotype)(audio[1], answer->audiobit)(audio[2], answer->auSampleRate)) {
    AnswerUnreadReply(waiting);
    return;
  }
  body->m_rtspUrl = Cut(answer->url, kStreamUrlMax);
  // The talk's session and token go back as they came: their bits kept.
  body->m_sessionForCMS = static_cast<int32_t>(answer->session);
  body->m_token = static_cast<int32_t>(answer->token);
  body->m_answerAudioType = audio[0];
  body->m_answerAudioBits = audio[1];
  body->m_answerSampleRate = audio[2];
  waiting->Reply(0);
}

// Works out device and channel by the same TalkTarget as the start, so the caller must pass the
// same camera id and talk type, plus the session from the start's reply. Talks are not entered in
// m_openStreams, so nothing is erased here.
int32_t CMSMediaRequests::HandleCloseTalk(VPSDKMessage* msg) {
  auto* body = msg->Body<StopTalkExMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUStopTalkRequest>();
  std::string device;
  if (!TalkTarget(body->m_cameraId, body->m_talkType, &device, &request->channelno)) return kCameraUnknown;
  BoundedCopy(request->cameraid, device.c_str());
  // The session is the platform's own number: it goes back as it came.
  if (!FieldFit().Bits(request->session, body->m_sessionForCMS)(request->type, body->m_talkType)) {
    return kValueDoesNotFit;
  }
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// ---- Talk recordings ------------------------------------------------------------------

namespace {

// A recording's fields: the form key it is saved under, the element its
// query reply carries, and where it lives in the record.
struct TalkRecordField {
  // Must equal a key in the save request's body layout, because SetRequestField finds the field by
  // comparing these texts.
  const char* formKey;
  const char* element;
  // Exactly one of the three member pointers is set in each row of the table; it tells both the
  // save and the query which type the field has. A row with none would be saved as an empty text
  // and never read back.
  std::string TalkRecordInfo::*text = nullptr;
  int32_t TalkRecordInfo::*number = nullptr;
  int64_t TalkRecordInfo::*time = nullptr;
};

// In the order the save request sends them.
const TalkRecordField kTalkRecordFields[] = {
    {"szTalkRecId", "TalkRecId", &TalkRecordInfo::talkRecId},
    {"szChnlId", "ChnlId", &TalkRecordInfo::chnlId},
    {"szFileName", "FileName", &TalkRecordInfo::fileName},
    {"szFileFtpPath", "FileFtpPath", &TalkRecordInfo::fileFtpPath},
    {"nProvider", "Provider", nullptr, &TalkRecordInfo::provider},
    {"nRecLength", "RecLength", nullptr, &TalkRecordInfo::recLength},
    {"nRecStartTime", "RecStartTime", nullptr, nullptr, &TalkRecordInfo::recStartTime},
    {"nRecEndTime", "RecEndTime", nullptr, nullptr, &TalkRecordInfo::recEndTime},
    {"szDeptID", "DeptID", &TalkRecordInfo::deptId},
    {"szDevId", "DevId", &TalkRecordInfo::devId},
    {"szAudioFile", "AudioFile", &TalkRecordInfo::audioFile},
    {"nRecType", "RecType", nullptr, &TalkRecordInfo::recType},
    {"szAlarmId", "AlarmId", &TalkRecordInfo::alarmId},
    {"nUserId", "UserId", nullptr, &TalkRecordInfo::userId},
    {"nUploadTime", "UploadTime", nullptr, nullptr, &TalkRecordInfo::uploadTime},
    {"szRemark", "Remark", &TalkRecordInfo::remark},
    {"szChannelName", "ChannelName", &TalkRecordInfo::channelName},
    {"szDeviceName", "DeviceName", &TalkRecordInfo::deviceName},
};

// Times travel unsigned: -1 is written as 18446744073709551615. OnQueryTalkRecordReply reads them
// unsigned too and casts back, so the value survives the round trip.
std::string TimeText(int64_t seconds) { return std::to_string(static_cast<uint64_t>(seconds)); }

// Sets the field of a typed request that travels under `key`, read from its
// wire text.
void SetRequestField(cfl::CFLTableRequest& request, const char* key, const std::string& value) {
  // A key that the layout lacks sets nothing and reports nothing, so a mistyped formKey would show
  // only as a field left unset.
  const cfl::CFLBodyLayout& layout = request.bodyLayout();
  for (const cfl::CFLField& f : layout.fields) {
    if (std::strcmp(f.key, key) == 0) cfl::setFieldFromText(request, f, value.c_str(), layout.family);
  }
}

}  // namespace

int32_t CMSMediaRequests::HandleSaveTalkRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<SaveTalkFileInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const TalkRecordInfo& record = body->m_record;
  auto request = dsl::MakeRef<cfl::CFLCUSaveTalkRecordRequest>();
  // The table drives the copy, so a new record field needs a row there and no new code here. Only
  // texts pass through FormValue; numbers and times are plain decimal digits.
  for (const TalkRecordField& f : kTalkRecordFields) {
    std::string value;
    if (f.text) value = FormValue((record.*f.text).c_str());
    if (f.number) value = std::to_string(record.*f.number);
    if (f.time) value = TimeText(record.*f.time);
    SetRequestField(*request, f.formKey, value);
  }
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSMediaRequests::HandleQueryTalkRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryTalkFileInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryTalkRecordRequest>();
  // Both times are checked before anything is sent, so a range the request cannot carry is refused
  // instead of asking for another period.
  if (!FieldFit()(request->startTime, body->m_startTime)(request->endTime, body->m_endTime)) return kValueDoesNotFit;
  request->chnlId = FormValue(body->m_channelId.c_str());
  request->alarmId = FormValue(body->m_alarmId.c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// Collects the recordings in a local list and moves them into the body only if everything could be
// read: one bad number in one recording discards the whole list, and the request is answered as
// unreadable.
void CMSMediaRequests::OnQueryTalkRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* large) {
  // The recordings' list (an empty body: none, the body left as it was); a
  // reply that is no document, or a recording whose number is there and
  // does not read, is no list (never zeros).
  auto* body = waiting->Body<QueryTalkFileInfoMsg>();
  pugi::xml_document doc;
  ReplyRead read;
  // This test has to come before the parsing: an empty body means "no recordings" and is answered
  // 0, while a document that fails to load makes the reply unreadable.
  if (BodyOf(reply, large).length == 0) {
    waiting->Reply(0);
    return;
  }
  read.Require(LoadBodyXml(doc, reply, large));
  std::vector<TalkRecordInfo> records;
  // The path matches talkRecordInfo elements at any depth, so the elements around them do not
  // matter. A document that failed to load yields no matches here, and the failure is already
  // noted in read.
  for (const pugi::xpath_node& item : doc.select_nodes("//talkRecordInfo")) {
    TalkRecordInfo record;
    for (const TalkRecordField& f : kTalkRecordFields) {
      // For a missing element pugixml returns an empty text, so an absent text field becomes ""
      // and does not spoil the reply.
      if (f.text) record.*f.text = item.node().child(f.element).text().get();
      if (f.number) read.Optional(item.node(), f.element, &(record.*f.number));
      if (f.time) {
        // Read as unsigned to match TimeText; a signed read could not take times above the int64_t
        // limit.
        uint64_t time = 0;
        read.Optional(item.node(), f.element, &time);
        record.*f.time = static_cast<int64_t>(time);
      }
    }
    records.push_back(std::move(record));
  }
  if (read.ok() && body != nullptr) {
    body->m_recordCount = static_cast<int32_t>(records.size());
    for (TalkRecordInfo& r : records) body->m_records.push_back(std::move(r));
  }
  AnswerReadReply(waiting, read.ok());
}

// ---- Broadcasts ---------------------------------------------------------------------

int32_t CMSMediaRequests::HandleBroadcast(VPSDKMessage* msg) {
  const std::string* text = nullptr;
  if (auto* start = msg->Body<StartBroadcastMsg>()) text = &start->m_text;
  if (auto* stop = msg->Body<StopBroadcastMsg>()) text = &stop->m_text;
  if (text == nullptr) return VPSDK_RET_NULL_MESSAGE;
  Json::Value doc;
  if (!ParseJsonObject(*text, &doc)) return kJsonTextRefused;
  // Drawn once and used twice: the number in the document's "id" must be the one the message waits
  // under. It is taken after the parsing, so a refused text uses up no number.
  const uint32_t seq = m_context.NextSequence();
  // Replaces an "id" the caller may have put in the document, as the next two lines do with UserId
  // and UserSession; the other members stay.
  doc["id"] = seq;
  doc["params"]["UserId"] = m_context.session.m_userId;
  doc["params"]["UserSession"] = m_context.session.m_loginSession;
  return m_context.session.SendJsonAndWait(CompactJson(doc), msg, seq, false);
}

// ---- Lock and recording ----------------------------------------------------------

int32_t CMSMediaRequests::HandleLockVideo(VPSDKMessage* msg) {
  auto* body = msg->Body<LockVideoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string deviceId;
  GetDeviceIdFromCameraId(body->m_cameraId, &deviceId);
  // An id without a usable channel number is sent as channel 0 rather than with a negative number
  // in the name.
  const int32_t channelNo = std::max(0, GetChannelNoFromCameraId(body->m_cameraId));
  const std::string camera = CameraName(deviceId, channelNo);
  auto request = dsl::MakeRef<cfl::CFLCU_VideoLockRequest>();
  BoundedCopy(request->cameraId, FormValue(camera.c_str()).c_str());
  request->opratorType = body->m_opratorType;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

namespace {
// The kind of recording the video wall asks for.
constexpr int32_t kVideoWallRecordType = 1;
}  // namespace

int32_t CMSMediaRequests::HandleVideoWallRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<VideoRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string deviceId;
  // One lookup yields both the camera name and the device id the request needs; deviceId is filled
  // only if the name is not empty, so the test below covers both.
  const std::string camera = CameraIdByTree(body->m_cameraId, &deviceId);
  if (camera.empty()) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUVideoWallRecordRequest>();
  request->recordFlag = body->m_recordFlag;
  BoundedCopy(request->cameraId, camera.c_str());
  BoundedCopy(request->devId, deviceId.c_str());
  request->subStream = body->m_subStream;
  request->duration = 0;
  request->type = kVideoWallRecordType;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSMediaRequests::HandlePtzLockCamera(VPSDKMessage* msg) {
  // Every channel at once: no tree record, so no device, channel or serial.
  static constexpr const char* kAllChannels = "all";
  auto* body = msg->Body<PtzLockCameraMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::EncChannelInfo record;
  // The comparison is exact and case-sensitive, so "All" would be looked up in the tree like any
  // channel id. For "all" the record keeps its default values, and these fill the id, channel and
  // serial fields below.
  if (std::strcmp(body->m_channelId, kAllChannels) != 0) {
    DGP::DGroupParser* tree = m_context.entity ? ParserOf(m_context.entity->GetMainTree()) : nullptr;
    if (tree == nullptr || tree->GetChannelInfo(body->m_channelId, &record) != 0) return kCameraUnknown;
  }
  auto request = dsl::MakeRef<cfl::CFLCUPtzArrangeRequest>();
  BoundedCopy(request->id, record.deviceId.c_str());
  request->channelno = static_cast<uint32_t>(record.channelIndex);
  if (!FieldFit()(request->command, body->m_command)) return kValueDoesNotFit;
  request->extend = 1;
  BoundedCopy(request->sn, record.channelSN.c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// Works the opposite way to HandleLockVideo: the platform's short camera name is turned back into
// the client's channel id before the callbacks hear of it.
int32_t CMSMediaRequests::OnVideoLockNotify(cfl::CFLMessage* request, const char* body) {
  const std::string form = BodyText(request, body);
  const std::string camera = FormField(form, "cameraId");
  // The last "$" is the separator. A name without one is dropped, as is any notice that comes
  // while the client has no entity.
  const size_t dollar = camera.rfind('$');
  if (dollar == std::string::npos || m_context.entity == nullptr) return -1;
  const int32_t channelNo = std::atoi(camera.c_str() + dollar + 1);
  // "1000001$3" becomes "1000001$1$0$3", the form under which the tree is searched on the next
  // lines.
  const std::string channelId = camera.substr(0, dollar) + "$1$0$" + std::to_string(channelNo);
  DGP::DGroupParser* tree = ParserOf(m_context.entity->GetMainTree());
  if (tree == nullptr || !tree->IsNodeExist(channelId.c_str(), false)) return -1;  // a channel this client does not know
  const int32_t operation = std::atoi(FormField(form, "opratorType").c_str());
  // The notice carries the full channel id, not the platform's name. Nothing is posted until the
  // tree has confirmed that the channel exists.
  return m_context.PostNoticeOf<LockVideoNotifyMsg>(VPSDK_CMD_LOCK_VIDEO_NOTIFY, true,
                                                    [&](LockVideoNotifyMsg& notice) {
                                                      BoundedCopy(notice.m_cameraId, channelId.c_str());
                                                      notice.m_opratorType = operation;
                                                    });
}

}  // namespace VPSdk
