/*
 * Translates the client's recording messages into CFL requests and writes the replies back into
 * the same messages. A handler checks the message body, fills a request from it and passes both to
 * the session's SendAndWait. The matching reply method later gets that message as "waiting",
 * stores the result in its body and answers it. Values that do not fit a request field stop the
 * handler before anything is sent. The small source tables keep the client's and the tag messages'
 * numbering apart in both directions.
 */
#include "platform/client/cms/CMSRecordRequests.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <pugixml.hpp>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/CMSLoginDriver.h"
#include "platform/client/cms/CMSMediaRequests.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/tree/DGroupParser.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/live/TreeMessages.h"
#include "platform/protocol/recording/RecordQueryMessages.h"
#include "platform/protocol/recording/RecordStatusMessages.h"
#include "platform/protocol/recording/TagMessages.h"
#include "platform/protocol/sessions/TimeMessages.h"

namespace VPSdk {

namespace {

constexpr size_t kDayTextMax = 127;
constexpr size_t kSyncFieldMax = 31;
constexpr int32_t kSourceOfType2 = 2;

// Record-source codes: client code -> tag message code, and back.
struct SourceRow {
  int32_t from, to;
};
// A query and its reply must undo each other: client source 3 goes out as 2 and comes back as 3,
// and 2 goes out as 1 and comes back as 2. Client source 1 goes out as 3, which has no reply row
// and so comes back as the reply default 1.
constexpr SourceRow kTagQuerySources[] = {{3, 2}, {2, 1}, {1, 3}};
constexpr SourceRow kTagReplySources[] = {{2, 3}, {1, 2}};
// There is no row for client source 1 here, unlike in the query table, so an operation on such a
// tag carries the default 0.
constexpr SourceRow kTagOperationSources[] = {{2, 1}, {3, 2}};

// The first row whose "from" matches wins; a code without a row gives "otherwise", so the result
// is defined for unknown codes too. The row count is deduced from the array, so a table can grow
// without other edits.
template <size_t N>
int32_t MapSource(const SourceRow (&rows)[N], int32_t from, int32_t otherwise) {
  for (const SourceRow& r : rows) {
    if (r.from == from) return r.to;
  }
  return otherwise;
}

// Counts bytes, not characters: a longer text keeps its first max bytes, a shorter one is returned
// whole.
std::string Cut(const std::string& text, size_t max) { return text.size() > max ? text.substr(0, max) : text; }

}  // namespace

int32_t TagQuerySource(int32_t sdkSource) { return MapSource(kTagQuerySources, sdkSource, 0); }
int32_t TagReplySource(int32_t tagSource) { return MapSource(kTagReplySources, tagSource, 1); }
int32_t TagOperationSource(int32_t sdkSource) { return MapSource(kTagOperationSources, sdkSource, 0); }

// ---- requests

int32_t CMSRecordRequests::HandleQueryDateHasRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryDateHasRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  std::string device;
  // The tree lookup yields two values, the camera id as the result and its device through the
  // pointer; an empty camera id ends the request with kUnknownChannel.
  const std::string camera = m_media.CameraIdByTree(body->m_cameraId, &device);
  if (camera.empty()) return kUnknownChannel;
  auto request = dsl::MakeRef<cfl::CFLCUGetRecordStatusRequest>();
  BoundedCopy(request->id, device.c_str());
  // The channel number is what follows the last '$', so an id ending in "$5" gives 5. Without a
  // '$', rfind returns npos, npos + 1 wraps to 0 and the whole text is converted; text that does
  // not start with a number gives 0.
  request->channelno = static_cast<uint32_t>(std::atoi(camera.substr(camera.rfind('$') + 1).c_str()));
  request->type = body->m_recordSource == kSourceOfType2 ? 2 : 1;
  struct tm t {};
  char month[32] = {};
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 2 becomes "202403". When
  // the conversion fails, month stays empty and the request still goes out with an empty date.
  if (VPSDKTime::LocalTime(&t, &body->m_time) == 0) {
    std::snprintf(month, sizeof month, "%04d%02d", t.tm_year + 1900, t.tm_mon + 1);
  }
  BoundedCopy(request->data, month);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSRecordRequests::HandleQueryAlarmRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryAlarmRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryRecordByAlarmInfoRequest>();
  BoundedCopy(request->AlarmID, body->m_alarmId);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSRecordRequests::HandleQueryTagInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<QueryTagInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryRecordTagRequest>();
  // One FieldFit takes all four numbers, so a single test after them covers the whole request.
  FieldFit fit;
  fit(request->begintime, body->m_beginTime)(request->endtime, body->m_endTime);
  fit(request->source, TagQuerySource(body->m_recordSource))(request->owner, body->m_ownerId);
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, body->m_cameraId);
  BoundedCopy(request->subject, body->m_subject);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSRecordRequests::HandleOperatorTagInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<OperatorTagInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // The same tag structure serves query results, so a tag obtained from a query can be passed in
  // here; its source is mapped with the operation table, not the query one.
  const RecordTagInfo& tag = body->m_tag;
  auto request = dsl::MakeRef<cfl::CFLCUOperateRecordTagRequest>();
  // The tag's id is the server's (from a query or an addition): back as it came.
  FieldFit fit;
  fit(request->operationType, body->m_operationType).Bits(request->id, tag.tagId);
  fit(request->source, TagOperationSource(tag.source))(request->owner, tag.ownerId);
  if (!fit) return kValueDoesNotFit;
  BoundedCopy(request->cameraid, tag.cameraId);
  request->time = tag.tagTime;
  request->endtime = 0;
  BoundedCopy(request->subject, tag.subject);
  BoundedCopy(request->content, tag.content);
  request->ownerTime = tag.ownerTime;
  BoundedCopy(request->url, tag.picUrl);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

int32_t CMSRecordRequests::HandleFirstRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<FirstRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(kFirstRecordCommand);
  // The parameter name goes out spelled exactly like this; it is part of the request, not a local
  // label.
  request->setParam("ChnnalID", body->m_channelId);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), false);
}

int32_t CMSRecordRequests::HandleDeleteRecord(VPSDKMessage* msg) {
  auto* body = msg->Body<DeleteRecordMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCuDelRecordRequest>();
  // The record's storage id and handle are the platform's: back as they came.
  if (!FieldFit().Bits(request->ssId, body->m_ssId).Bits(request->handle, body->m_handle)) return kValueDoesNotFit;
  BoundedCopy(request->diskid, body->m_diskId);
  BoundedCopy(request->name, body->m_fileName);
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), false);
}

int32_t CMSRecordRequests::HandleSyncTime(VPSDKMessage* msg) {
  auto* body = msg->Body<SyncTimeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  DGP::DGroupParser* tree = m_context.entity ? ParserOf(m_context.entity->GetMainTree()) : nullptr;
  DGP::DeviceInfo device;
  // The device must be in the main tree because the request also carries its IP address, which the
  // caller does not give. A missing entity, a missing tree and an unknown device all end as
  // kUnknownChannel.
  if (tree == nullptr || tree->GetDeviceInfo(body->m_deviceId, &device) != 0) return kUnknownChannel;
  auto request = dsl::MakeRef<cfl::CFLCUSyncTimeRequest>();
  if (!FieldFit()(request->flag1, body->m_flag)) return kValueDoesNotFit;
  request->userId = static_cast<uint32_t>(m_context.session.m_userId);
  // The three texts are cut to 31 bytes before the copy: a 40-byte device id is sent as its first
  // 31 bytes.
  BoundedCopy(request->devid, Cut(body->m_deviceId, kSyncFieldMax).c_str());
  BoundedCopy(request->devip, Cut(device.ip.c_str(), kSyncFieldMax).c_str());
  BoundedCopy(request->username, Cut(m_login.UserName(), kSyncFieldMax).c_str());
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

// ---- replies

void CMSRecordRequests::OnRecordStatusReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  // The cast gives null for a reply of another class, in which case the day text is left
  // untouched.
  auto* status = dynamic_cast<cfl::CFLCUGetRecordStatusResponse*>(reply);
  if (auto* body = waiting->Body<QueryDateHasRecordMsg>(); body && status) {
    BoundedCopy(body->m_dayText, Cut(status->day, kDayTextMax).c_str());
  }
  AnswerReadReply(waiting, status != nullptr);  // a reply of another class is no answer
}

void CMSRecordRequests::OnQueryTagReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  auto* query = waiting->Body<QueryTagInfoMsg>();
  cfl::CFLCUQueryRecordTagResponse parsed;
  // The list is parsed from the body text into a local response, so a reply that cannot be read
  // leaves the tags in the waiting message as they were and answers kBadTagReply.
  if (query == nullptr || parsed.parseBody(BodyText(reply, body).c_str()) != 0) {
    waiting->Reply(kBadTagReply);
    return;
  }
  // The query message doubles as the answer, so earlier tags must go before the new ones are
  // appended.
  query->m_tags.clear();
  for (const cfl::RecordTagItem& item : parsed.tags) {
    RecordTagInfo tag;
    // Sets up the structure first, as the loop fills only the fields it takes from the item.
    InitRecordTagInfo(&tag);
    tag.source = TagReplySource(item.source);
    tag.tagId = item.tagid;
    BoundedCopy(tag.cameraId, item.cameraId);
    tag.tagTime = item.tagtime;
    BoundedCopy(tag.subject, item.subject);
    BoundedCopy(tag.content, item.content);
    tag.ownerId = item.ownerid;
    tag.ownerTime = item.ownertime;
    BoundedCopy(tag.picUrl, item.picURL);
    query->m_tags.push_back(tag);
  }
  // The count is taken from the finished list so that the two agree; a reply without tags gives 0
  // and still counts as success.
  query->m_tagCount = static_cast<int32_t>(query->m_tags.size());
  waiting->Reply(0);
}

void CMSRecordRequests::OnOperateTagReply(cfl::CFLMessage* reply, VPSDKMessage* waiting) {
  auto* operate = dynamic_cast<cfl::CFLCUOperateRecordTagResponse*>(reply);
  if (auto* body = waiting->Body<OperatorTagInfoMsg>(); body && operate) {
    // The id from the reply replaces the one in the waiting message, which lets the caller name
    // the tag in a later operation.
    body->m_tag.tagId = static_cast<int32_t>(operate->id);
  }
  // The server's result word is not passed on.
  AnswerReadReply(waiting, operate != nullptr);
}

bool CMSRecordRequests::OnFirstRecordReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  auto* first = waiting->Body<FirstRecordMsg>();
  // False means the message was not a first-record query and has not been answered, so the caller
  // still has to deal with it.
  if (first == nullptr) return false;
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, body).c_str());
  // The first record's time is the answer: needed, and a number.
  int64_t begin = 0;
  if (ReplyRead().Needed(command, "BeginTime", &begin).ok()) {
    first->m_firstRecordTime = begin;
    waiting->Reply(0);
  } else {
    AnswerUnreadReply(waiting);
  }
  // True even when the time could not be read, because the message has been answered either way.
  return true;
}

bool CMSRecordRequests::OnDeviceSyncTimeReply(cfl::CFLMessage* reply, VPSDKMessage* waiting, const char* body) {
  auto* sync = waiting->Body<SyncTimeMsg>();
  if (sync == nullptr) return false;
  // The platform's time is the answer: needed, and a number. The body is
  // read here whatever class the registry made.
  pugi::xml_document doc;
  uint32_t time = 0;
  ReplyRead read;
  // Both steps share one result: if the XML does not load or "time" is missing or no number, ok()
  // is false.
  read.Require(LoadBodyXml(doc, reply, body)).Needed(doc.document_element(), "time", &time);
  // Stored only after a good read, so a failed one leaves the caller's field as it was.
  if (read.ok()) sync->m_platformTime = static_cast<int32_t>(time);
  AnswerReadReply(waiting, read.ok());
  return true;
}

}  // namespace VPSdk
