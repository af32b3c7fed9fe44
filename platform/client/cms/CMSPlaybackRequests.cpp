/*
 * Turns the caller's record and playback messages into platform requests and writes the answers
 * back into the same waiting message. A handler picks the message body by type, fits the caller's
 * numbers into the request's fields and hands the request to SendAndWait under the next sequence
 * number; an earlier return sends nothing. Queries and starts first need the platform's camera
 * name from CameraIdOf, while a stop needs just the session that a start stored in its body. The
 * reply methods test the type of the waiting body, fill it and then answer it, or pass it to
 * AnswerUnreadReply when the reply cannot be used.
 */
#include "platform/client/cms/CMSPlaybackRequests.h"

#include <algorithm>
#include <string>

#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSMediaRequests.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/PlaybackMessages.h"

namespace VPSdk {

namespace {

// The record types of a query, each written "%d,".
std::string RecordTypeText(const std::vector<int32_t>& types) {
  // The comma also follows the last number: types 1 and 3 give "1,3,", and an empty list gives an
  // empty text.
  std::string text;
  for (int32_t t : types) text += std::to_string(t) + ",";
  return text;
}

// The bytes of a reply body: a body too long for the PDU comes apart, its
// Content-Length bytes long; a short one is in the PDU.
std::pair<const uint8_t*, size_t> ReplyBytes(cfl::CFLMessage* reply, const char* largeBody) {
  // Nothing is copied: the pointer leads into the reply or into largeBody and is good only as long
  // as they are. A negative length becomes 0 before the cast, since -1 as size_t would be an
  // enormous length.
  const cfl::HTTPCommon& pdu = reply->pdu();
  if (largeBody != nullptr) {
    return {reinterpret_cast<const uint8_t*>(largeBody), static_cast<size_t>(std::max(0, pdu.ContentLength))};
  }
  return {pdu.getBody(), static_cast<size_t>(std::max(0, pdu.getBodyLength()))};
}

}  // namespace

// An empty result means that no camera name could be made, and the callers turn it into
// kCameraUnknown. For a vouched id the name is put together again from its two parts, so device
// "dev1" and channel 2 give "dev1$2". The text is refused only when it yields no channel number
// and has no '$' either; the tree is not asked on this path.
std::string CMSPlaybackRequests::CameraIdOf(const char* channelId, bool vouched) const {
  if (!vouched) return m_media.CameraIdByTree(channelId);
  const std::string id(channelId ? channelId : "");
  const int32_t channelNo = GetChannelNoFromCameraId(id);
  if (channelNo < 0 && id.find('$') == std::string::npos) return "";
  std::string deviceId;
  GetDeviceIdFromCameraId(id, &deviceId);
  return Cut((deviceId + "$" + std::to_string(channelNo)).c_str(), CMSMediaRequests::kCameraIdMax);
}

// ---- requests

int32_t CMSPlaybackRequests::HandleQueryRecord(VPSDKMessage* msg) {
  // The camera is settled before the numbers, so an unknown camera is reported even if a value
  // would not fit as well. The one FieldFit collects the outcome of both lines of fields, which is
  // why a single test after them is enough. The record types travel twice, as the list and as its
  // text, and both must come from the same m_recordTypeList.
  auto* body = msg->Body<QueryRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const std::string camera = CameraIdOf(body->m_cameraId, body->m_right == 1);
  if (camera.empty()) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUQueryRecordRequest>();
  FieldFit fit;
  fit(request->begintime, body->m_beginTime)(request->endtime, body->m_endTime)(request->source, body->m_recordSource);
  fit(request->type, body->m_recordType)(request->_subStream, body->m_streamType)(request->flag, body->m_flag);
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, camera.c_str());
  BoundedCopy(request->_alarmId, body->m_alarmId);
  request->recordTypeList = body->m_recordTypeList;
  request->recordTypeText = RecordTypeText(body->m_recordTypeList);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPlaybackRequests::HandleStartPlayBack(VPSDKMessage* msg) {
  auto* body = msg->Body<StartPbByFileMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The Ex start always names its camera by the tree.
  const bool ex = body->m_cmd == VPSDK_CMD_START_PB_BY_FILE_EX;
  const std::string camera = CameraIdOf(body->m_cameraId, !ex && body->m_right == 1);
  if (camera.empty()) return kCameraUnknown;
  auto request = dsl::MakeRef<cfl::CFLCUStartPlayBackRequest>();
  FieldFit fit;
  // The record's storage id and handle are the platform's numbers from its
  // record list: they go back as they came.
  fit(request->source, body->m_recordSource).Bits(request->ssId, body->m_ssId).Bits(request->handle, body->m_handle);
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, camera.c_str());
  // A file name or disk id beyond its limit is shortened and still sent, whereas a number that
  // does not fit stops the request.
  BoundedCopy(request->filename, Cut(body->m_fileName, kFileNameMax).c_str());
  BoundedCopy(request->diskid, Cut(body->m_diskId, kDiskIdMax).c_str());
  request->playbackMode = 0;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPlaybackRequests::HandleStartTimePlay(VPSDKMessage* msg) {
  // Two kinds of body share this request: one asks for a playback URL, the other starts a playback
  // by time. Only the second carries a stream type; for a URL the request keeps the value it was
  // created with. The checks on camera and fit stand after the branches, so they cover whichever
  // one ran.
  auto request = dsl::MakeRef<cfl::CFLCUTimePlayRequest>();
  std::string camera;
  FieldFit fit;
  if (auto* url = msg->Body<GetPbByTimeUrlMsg>()) {
    camera = CameraIdOf(url->m_cameraId, url->m_right == 1);
    fit(request->source, url->m_recordSource)(request->begintime, url->m_beginTime)(request->endtime, url->m_endTime);
  } else if (auto* body = msg->Body<StartPbByTimeMsg>()) {
    // As with a start by file, the Ex command ignores m_right and has the tree name the camera.
    const bool ex = body->m_cmd == VPSDK_CMD_START_PB_BY_TIME_EX;
    camera = CameraIdOf(body->m_cameraId, !ex && body->m_right == 1);
    fit(request->source, body->m_recordSource)(request->begintime, body->m_beginTime)(request->endtime, body->m_endTime);
    fit(request->streamtype, body->m_streamType);
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  if (camera.empty()) return kCameraUnknown;
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, camera.c_str());
  request->recordType = 0;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSPlaybackRequests::HandleStopPlayBack(VPSDKMessage* msg) {
  // The session number alone tells the platform which playback to end, so no camera is looked up.
  // It must be the m_sessionForCMS that OnStartPlayBackReply wrote for that playback.
  int32_t session = 0;
  if (auto* stop = msg->Body<StopPlaybackExMsg>()) {
    session = stop->m_sessionForCMS;
  } else if (auto* url = msg->Body<ClosePbByTimeUrlMsg>()) {
    session = url->m_sessionForCMS;
  } else {
    return VPSDK_RET_NULL_MESSAGE;
  }
  auto request = dsl::MakeRef<cfl::CFLCUStopPlayBackRequest>();
  // The session is the platform's own number: it goes back as it came.
  if (!FieldFit().Bits(request->session, session)) return kValueDoesNotFit;
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// ---- replies

void CMSPlaybackRequests::OnQueryRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  // The list is whole records of the form asked for: a body that ends inside
  // a record was cut or garbled, and a shorter list is no answer to the query.
  const auto [bytes, length] = ReplyBytes(reply, body);
  const auto* asked = waiting->Body<QueryRecordMsg>();
  // The record size must follow the same flag that picks the form for ReadRecordList below, or the
  // length test would measure the wrong records. A waiting alarm query has no such flag and counts
  // in short records. An empty body passes, as 0 leaves no remainder, and reaches the reader with
  // length 0.
  const size_t record = asked != nullptr && asked->m_flag == 1 ? cfl::kLongRecordSize : cfl::kShortRecordSize;
  if (length % record != 0) {
    AnswerUnreadReply(waiting);
    return;
  }
  if (auto* query = waiting->Body<QueryRecordMsg>()) {
    query->m_records = ReadRecordList(bytes, length, query->m_flag == 1);
    // The count is taken from the list just read, not from a number in the reply, so the two
    // cannot disagree.
    query->m_recordCount = static_cast<int32_t>(query->m_records.size());
  } else if (auto* alarm = waiting->Body<QueryAlarmRecordMsg>()) {
    alarm->m_records = ReadRecordList(bytes, length, false);
    alarm->m_recordCount = static_cast<int32_t>(alarm->m_records.size());
  }
  waiting->Reply(0);
}

void CMSPlaybackRequests::OnStartPlayBackReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  // Works in two steps: the reply's type decides where address, session and token are read from,
  // then the waiting body's type decides where they are stored. The locals between them let either
  // reply serve the different bodies.
  std::string url;
  // The playback's session and token go back as they came (the stop, the
  // RTSP address): the caller keeps their bits.
  int32_t session = 0;
  int32_t token = 0;
  if (auto* file = dynamic_cast<cfl::CFLCUStartPlayBackResponse*>(reply)) {
    url = Cut(file->url, kUrlMax);
    // A 32-bit session above 2147483647 turns negative here, for example 4294967294 becomes -2.
    // The sign means nothing, and HandleStopPlayBack sends the same bits back.
    session = static_cast<int32_t>(file->session);
    token = static_cast<int32_t>(file->token);
  } else if (auto* time = dynamic_cast<cfl::CFLCUTimePlayResponse*>(reply)) {
    url = Cut(time->url, kUrlMax);
    session = static_cast<int32_t>(time->session);
    token = static_cast<int32_t>(time->token);
  } else {
    AnswerUnreadReply(waiting);
    return;
  }
  if (auto* b = waiting->Body<StartPbByFileExMsg>()) {
    b->m_urlList = url;
    b->m_sessionForCMS = session;
    b->m_token = token;
  } else if (auto* b = waiting->Body<StartPbByFileExMsgEx>()) {
    b->m_urlList = url;
    b->m_sessionForCMS = session;
    b->m_token = token;
  } else if (auto* b = waiting->Body<StartPbByTimeExMsg>()) {
    b->m_urlList = url;
    b->m_sessionForCMS = session;
    b->m_token = token;
  } else if (auto* b = waiting->Body<StartPbByTimeExMsgEx>()) {
    b->m_urlList = url;
    b->m_sessionForCMS = session;
    b->m_token = token;
  } else if (auto* b = waiting->Body<GetPbByTimeUrlMsg>()) {
    BoundedCopy(b->m_url, url.c_str());
    b->m_sessionForCMS = session;
    b->m_token = token;
  }
  // The token is a credential of the stream: never logged.
  DSL_LOG_INFO("[PSDK] CMSClientMdl::OnStartPlayBackResponse: sequence[%d], session[%d], token[***]",
               waiting->GetInnerMsg()->m_sequence, session);
  // The answer comes last, because the body has to be complete when the waiting side gets it.
  waiting->Reply(0);
}

}  // namespace VPSdk
