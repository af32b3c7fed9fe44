// The request and reply steps of the table's rows for the interrogation
// rooms: case and person queries and saves, notes, note templates, common
// sentences, the rooms and their online users, record tags, burn parameters
// and the live-broadcast control (the rows themselves are in
// CMSFamilyRequests.cpp).
//
// The caller's records are byte copies: a text field need not end in a NUL,
// so every text is read up to its field's end and never further.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/ReplyRead.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

namespace {

constexpr size_t kShortText = 31;         // the texts the platform takes at most 31 characters of
constexpr uint32_t kTagAdd = 1;           // CU_P_OperateRecordTag: add a tag
constexpr uint32_t kTagQuery = 3;         // CU_P_OperateRecordTag: a trial's tags
constexpr uint32_t kBurnParamSave = 1;    // CU_DiskRecordParam: save
constexpr uint32_t kBurnParamQuery = 3;   // CU_DiskRecordParam: query
// FillControlLive sends this word and ReadControlLive expects the same word back, so both sides
// must go on using this one constant.
constexpr const char* kControlLiveCommand = "ManageBroadcast";

// A text field of a caller's record, up to its end or its first NUL.
template <size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte gives all N characters without a read
  // past it. A char[4] holding "abcd" gives "abcd"; a field that starts with a NUL gives an empty
  // text.
  return std::string(field, strnlen(field, N));
}
// The same read with a cap for texts the platform takes in a shorter form. The field's end is
// applied first and the cap second, so a max larger than the field changes nothing.
template <size_t N>
std::string Text(const char (&field)[N], size_t max) {
  std::string s = Text(field);
  // Shorter texts stay as they are: with a max of 31, a text of 40 characters is cut to its first
  // 31 and one of 10 keeps its 10.
  if (s.size() > max) s.resize(max);
  return s;
}
// Copies field to field by way of a std::string. BoundedCopy is handed a plain character pointer
// here, with no length for the source, so the text must first be given a NUL of its own.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  BoundedCopy(to, Text(from).c_str());
}
// The cap is applied before the copy, so the target gets at most max characters even when its own
// field has room for more.
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M], size_t max) {
  BoundedCopy(to, Text(from, max).c_str());
}

// The case and interrogation criteria of a case or person query, field by
// field from the caller's three records.
template <class Request>
void FillCaseCriteria(const InterrogationPersonInfoMsg& b, Request& r, FieldFit& fit) {
  // The case and the person request share these field names, so one template serves both. A number
  // that does not fit is remembered in fit and nothing is returned here: the caller must test fit
  // after this call.
  fit(r.m_dbOperator, b.m_dbOperation);
  CopyText(r.m_CaseID, b.m_case.caseId);
  CopyText(r.m_CaseName, b.m_case.caseName);
  CopyText(r.m_CaseReason, b.m_case.caseReason);
  CopyText(r.m_CaseDepartment, b.m_case.caseDepartment);
  CopyText(r.m_CaseUnderTaker, b.m_case.caseUndertaker);
  // Ids and sequence numbers go through Bits in this file, while operations, times and states go
  // through the plain call. Keep to that split when a field is added.
  fit.Bits(r.m_CaseSeq, b.m_caseDetail.caseSequence);
  CopyText(r.m_CaseReferPerson, b.m_caseDetail.referringPerson);
  CopyText(r.m_CaseRemark, b.m_caseDetail.remark);
  CopyText(r.m_CaseRecordName, b.m_caseDetail.recordName);
  CopyText(r.m_CDID, b.m_caseDetail.discId);
  CopyText(r.m_RecordPerson, b.m_caseDetail.recordingPerson);
  CopyText(r.m_PersonName, b.m_interrogation.personName);
  CopyText(r.m_InterrogateType, b.m_interrogation.interrogationType);
  CopyText(r.m_InterrogateAddr, b.m_interrogation.address);
  CopyText(r.m_InterrogateName, b.m_interrogation.name);
  CopyText(r.m_InterrogateDept, b.m_interrogation.department);
  CopyText(r.m_InterrogatePerson, b.m_interrogation.person);
  fit(r.m_InterrogateStartTime, b.m_interrogation.startTime);
  fit(r.m_InterrogateEndTime, b.m_interrogation.endTime);
}

// An attached-data request built apart: its body goes out beside the head.
template <class Request>
int32_t BuildAttached(dsl::DRef<Request> request, const OwnedBuffer& payload, CMSOutgoing& out) {
  // The payload is set before buildBody so that it is in place when the body is encoded. With no
  // buffer the length is given as 0, whatever the OwnedBuffer's own length says.
  request->setData(payload.data.get(), payload.data ? payload.length : 0);
  // A text that would start a new pair is refused, not sent as another record.
  if (request->buildBody() != 0) return VPSDK_RET_ENCODE_FAILED;
  // The body is taken with its length, not as a NUL-ended text, because an attachment may hold
  // zero bytes. It must also be copied before the next line, which moves the request away.
  out.body.assign(request->getBody(), static_cast<size_t>(request->getBodyLength()));
  out.request = std::move(request);
  return 0;
}

// A "1" or any text but "0" is a set switch.
bool Switch(const char* text) { return std::strcmp(text, "0") != 0; }

}  // namespace

// ---- Case and person queries and saves ------------------------------------------------------

int32_t CMSFamilyRequests::FillCaseQuery(VPSDKMessage* msg, CMSOutgoing& out) {
  // Both commands bring the same body type, so the body cannot tell them apart and the choice
  // below goes by the command.
  auto* body = msg->Body<InterrogationPersonInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  // Any other command that reaches this step becomes a person query, so a new command sharing the
  // step needs its own branch.
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_INTERROGATION_CASE_INFO) {
    auto request = dsl::MakeRef<cfl::CFLCUQueryInterrogationCaseInfoRequest>();
    FillCaseCriteria(*body, *request, fit);
    // The request goes into out before its numbers have been judged, unlike in the other steps
    // here. The test of fit after the branches relies on clearing it again.
    out.request = std::move(request);
  } else {
    auto request = dsl::MakeRef<cfl::CFLCUQueryInterrogationPersonInfoRequest>();
    FillCaseCriteria(*body, *request, fit);
    out.request = std::move(request);
  }
  if (!fit) {
    // Without this reset the caller would get an error code together with a request that holds a
    // value which did not fit.
    out.request = nullptr;
    return kValueDoesNotFit;
  }
  return 0;
}

// Builds the save from two records of the body, the person and the detail, plus the operation that
// sits beside them. Each number is tried in turn and fit is tested once at the end, so one bad
// number refuses the whole save.
int32_t CMSFamilyRequests::FillSavePerson(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveInterrogationPersonInfoMsg>();
  // This test has to come before the references below, which point into the body.
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const InterrogationPersonRecord& p = body->m_person;
  const InterrogationPersonDetail& d = body->m_detail;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUSaveInterrogationPersonInfoRequest>();
  fit.Bits(request->m_Id, p.id);
  fit(request->m_Age, p.age);
  fit(request->m_Sex, p.sex);
  fit(request->m_dbOperator, body->m_dbOperation);
  CopyText(request->m_CaseID, p.caseId);
  CopyText(request->m_Name, p.name);
  CopyText(request->m_Type, p.type);
  fit.Bits(request->m_TrialSeq, p.trialSeq);
  CopyText(request->m_TrialObjIDCard, d.identityCard);
  CopyText(request->m_TrialObjNation, d.nation);
  CopyText(request->m_TrialObjBirthDay, d.birthday);
  CopyText(request->m_TrialObjAddr, d.address);
  CopyText(request->m_TrialObjWorkUnits, d.workUnit);
  CopyText(request->m_TrialObjTelephone, d.telephone);
  // out is still untouched here, so a refused save leaves no request behind.
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// The interrogation record with its attachment (none from the facade).
int32_t CMSFamilyRequests::FillSaveInterrogation(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveInterrogationInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  // Unlike a person's save, the operation is part of this record and not a field of the body
  // beside it.
  const InterrogationSessionRecord& r = body->m_record;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUSaveInterrogationInfoRequest>();
  fit.Bits(request->m_Id, r.id);
  fit.Bits(request->m_InterrogateSeq, r.interrogationSeq);
  fit(request->m_InterrogateStarttime, r.startTime);
  fit(request->m_InterrogateEndtime, r.endTime);
  fit.Bits(request->m_InterrogateRoomId, r.roomId);
  fit(request->m_InterroagionStatus, r.status);
  fit(request->m_dbOperator, r.dbOperation);
  CopyText(request->m_CaseID, r.caseId);
  CopyText(request->m_InterrogateType, r.interrogationType);
  // This is the one text of the record held to kShortText; the others are copied without that cap.
  CopyText(request->m_InterrogateAddress, r.interrogationAddress, kShortText);
  CopyText(request->m_InterrogateName, r.interrogationName);
  CopyText(request->m_InterrogateDep, r.department);
  CopyText(request->m_InterrogatePerson, r.interrogatingPerson);
  CopyText(request->m_NotePerson, r.noteTaker);
  CopyText(request->m_RecordPerson, r.recordingPerson);
  CopyText(request->m_CDID, r.discId);
  OwnedBuffer attachment;
  // An attachment needs both a buffer and a length above 0; otherwise the payload stays empty and
  // the record goes out without one.
  if (body->m_attachment.data && body->m_attachmentLength > 0) {
    // The smaller of the stated and the real length is taken, so a wrong statement cannot read
    // past the buffer. With 200 bytes held, a stated 500 sends 200 and a stated 100 sends 100.
    attachment.Assign(body->m_attachment.data.get(), std::min(body->m_attachmentLength, body->m_attachment.length));
  }
  // Tested before BuildAttached, so no body is encoded from a record whose numbers did not fit.
  if (!fit) return kValueDoesNotFit;
  // BuildAttached fills both out.body and out.request, where the plain steps set the request
  // alone. Its encoding error is passed on as this step's result, and out is then left as it was.
  return BuildAttached(std::move(request), attachment, out);
}

// Builds the save of a case from the one record in the body, operation included. The case id goes
// out without the 31-character cap that the note download puts on it.
int32_t CMSFamilyRequests::FillSaveCase(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<SaveInterrogationCaseInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const InterrogationCaseRecord& c = body->m_case;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUSaveInterrogationCaseInfoRequest>();
  fit.Bits(request->m_Id, c.id);
  fit(request->m_dbOperator, c.dbOperation);
  CopyText(request->m_CaseID, c.caseId);
  CopyText(request->m_CaseName, c.caseName);
  CopyText(request->m_CaseReason, c.caseReason);
  CopyText(request->m_CaseDep, c.caseDepartment);
  CopyText(request->m_CaseUnderTaker, c.caseUndertaker);
  CopyText(request->m_CaseRemark, c.remark);
  fit.Bits(request->m_CaseSeq, c.caseSeq);
  CopyText(request->m_CaseReferPerson, c.referringPerson);
  CopyText(request->m_CaseRecordName, c.recordName);
  // One test answers for the id, the operation and the sequence number together.
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// ---- Notes, labels, groups and sequence numbers ----------------------------------------------

// The trial's note: the department goes out empty.
int32_t CMSFamilyRequests::FillDownLoadNote(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<DownLoadNoteMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUDownLoadNoteRequest>();
  fit(request->m_dbOperator, body->m_dbOperation);
  fit.Bits(request->m_trialSeq, body->m_trialSequence);
  // The case id is cut to 31 characters here, though the case saves above send it without this
  // cap.
  CopyText(request->m_caseID, body->m_caseId, kShortText);
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// Sub-type 0 with the caller's two numbers and two texts; the re-handling
// time asks with its code word in the first text.
int32_t CMSFamilyRequests::FillGeneralMessage(VPSDKMessage* msg, CMSOutgoing& out) {
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUGeneralMessageRequest>();
  // The command decides which body type to expect. ReadGeneralMessage later decides by the body's
  // type instead, so the two choices must stay in step.
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_GET_ALARM_RE_DEAL_TIME) {
    // The body is only checked for being there. None of its fields is sent; it is needed because
    // the reply step writes the time into it.
    if (msg->Body<GetAlarmReDealTimeMsg>() == nullptr) return VPSDK_RET_NULL_MESSAGE;
    BoundedCopy(request->_strMsg1, kReDealTimeWord);
  } else {
    auto* body = msg->Body<GeneralMessageMsg>();
    if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
    // Numbers and texts are set for the general message alone; the re-handling request keeps the
    // values it was created with, apart from its first text and the sub-type.
    fit(request->_iParam1, body->m_param1);
    fit(request->_iParam2, body->m_param2);
    CopyText(request->_strMsg1, body->m_text1);
    CopyText(request->_strMsg2, body->m_text2);
  }
  request->_subType = 0;
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// The label and single-case queries carry the caller's numbers and texts
// (the single case's room stays 0).
int32_t CMSFamilyRequests::FillLabelQuery(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GeneralMessageMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  // One generic lambda fills either request type, as the two use the same field names. It captures
  // fit by reference, so a number that does not fit shows in the outer fit, which each branch must
  // test after the call.
  const auto fill = [&](auto& request) {
    fit(request.m_iParam1, body->m_param1);
    fit(request.m_iParam2, body->m_param2);
    CopyText(request.m_strMsg1, body->m_text1);
    CopyText(request.m_strMsg2, body->m_text2);
  };
  // The command alone picks the request, as both queries use GeneralMessageMsg; any other command
  // becomes the label query.
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_GET_SINGLE_CASE_INFO) {
    auto request = dsl::MakeRef<cfl::CFLCUGetSingleCaseInfoRequest>();
    fill(*request);
    if (!fit) return kValueDoesNotFit;
    out.request = std::move(request);
  } else {
    auto request = dsl::MakeRef<cfl::CFLCUGetInterrogateLabelInfoRequest>();
    fill(*request);
    if (!fit) return kValueDoesNotFit;
    out.request = std::move(request);
  }
  return 0;
}

int32_t CMSFamilyRequests::FillUserGroups(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetInterrogationUserGroupsMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUGetInterrogationUserGroupsRequest>();
  // The user is the session's own and not one named by the caller, whose body gives just the role.
  // The session's user id must therefore be set before this step runs.
  request->m_userId = static_cast<uint32_t>(m_context.session.m_userId);
  fit(request->m_role, body->m_role);
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// Asks for a case's sequence number. ReadInterrogationSeq puts the answer into separate reply
// fields of the same body, so the case id and operation sent here stay readable afterwards.
int32_t CMSFamilyRequests::FillInterrogationSeq(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<InterrogationSeqMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUInterrogationSeqRequest>();
  fit(request->m_dbOperator, body->m_dbOperation);
  // The id is sent without the 31-character cap, while the reply step keeps at most 31 characters
  // of the id that comes back. Compare the two with that in mind.
  CopyText(request->m_caseId, body->m_caseId);
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// ---- Note templates, common sentences, rooms and users ---------------------------------------

int32_t CMSFamilyRequests::FillNoteTemplate(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<NoteTemplateMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const NoteTemplateRecord& t = body->m_template;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUNoteTemplateRequest>();
  fit.Bits(request->id, t.id);
  fit(request->dbOperator, t.dbOperation);
  CopyText(request->m_templateType, t.templateType);
  CopyText(request->m_templateName, t.templateName);
  OwnedBuffer note;
  // A template without a note still goes out: a missing buffer, or a length of 0 or less, leaves
  // note empty and BuildAttached then sends a payload of length 0.
  if (body->m_note.data && body->m_noteLength > 0) {
    // Bounded by both lengths, as for the interrogation's attachment, because m_noteLength is the
    // caller's figure and may exceed the buffer.
    note.Assign(body->m_note.data.get(), std::min(body->m_noteLength, body->m_note.length));
  }
  if (!fit) return kValueDoesNotFit;
  return BuildAttached(std::move(request), note, out);
}

// The user's sentences as the attached payload, by the length the caller states.
int32_t CMSFamilyRequests::FillCommonSentence(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<CommonSentenceMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUCommonSentenceRequest>();
  // The user is a text given by the caller here, not the number from the session that
  // FillUserGroups sends.
  CopyText(request->m_userId, body->m_userId, kShortText);
  fit(request->m_dbOperator, body->m_dbOperation);
  OwnedBuffer sentences;
  // m_dataLength serves both directions: here it is the length of the sentences to send, and
  // ReadCommonSentence overwrites it with the reply's length. A body that is sent again needs it
  // set anew.
  if (body->m_request.data && body->m_dataLength > 0) {
    sentences.Assign(body->m_request.data.get(), std::min(body->m_dataLength, body->m_request.length));
  }
  if (!fit) return kValueDoesNotFit;
  return BuildAttached(std::move(request), sentences, out);
}

// Sends the caller's own room, with its texts cut to 31 characters and its state. The online users
// that come back go into m_online, so m_room keeps what was sent.
int32_t CMSFamilyRequests::FillNotifyAll(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<NotifyAllMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const InterrogationRoomUser& room = body->m_room;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUNotifyAllRequest>();
  CopyText(request->m_userName, room.userName, kShortText);
  CopyText(request->m_ip, room.ipAddress, kShortText);
  CopyText(request->m_roomName, room.roomName, kShortText);
  CopyText(request->m_roomId, room.roomId, kShortText);
  fit(request->m_firstTimeAsk, body->m_firstRequest);
  fit(request->m_status, room.status);
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// This request carries a single text and no number, so there is no FieldFit to test.
// ReadLoginInterrogation turns its answer into the room records.
int32_t CMSFamilyRequests::FillLoginInterrogation(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<LoginInterrogationMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCULoginInterrogationRequest>();
  CopyText(request->m_loginUserName, body->m_userName, kShortText);
  out.request = std::move(request);
  return 0;
}

// The operation is the sole field sent; the templates come back through ReadTemplateList.
int32_t CMSFamilyRequests::FillTemplateList(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<GetTemplateListMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUGetTemplateListRequest>();
  fit(request->m_dbOperator, body->m_dbOperation);
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// ---- Record tags, burn parameters and the live broadcast --------------------------------------

// An add carries the tag's time and content; a query only names the trial.
int32_t CMSFamilyRequests::FillRecordTag(VPSDKMessage* msg, CMSOutgoing& out) {
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUVsspOperateRecordTagRequest>();
  // The body's type decides between add and query here, not the command. ReadRecordTag tells them
  // apart in the same way.
  if (auto* add = msg->Body<AddTrialTagMsg>()) {
    request->_operateType = kTagAdd;
    // These texts are std::strings, which end in a NUL by themselves, so they are copied directly
    // and not through Text.
    BoundedCopy(request->_caseid, add->m_caseId.c_str());
    fit.Bits(request->_trialseq, add->m_trialSequence);
    request->_tagtime = add->m_tagTime;
    BoundedCopy(request->_content, add->m_content.c_str());
    BoundedCopy(request->_depCode, add->m_departmentCode.c_str());
  } else if (auto* query = msg->Body<QueryTagMsg>()) {
    request->_operateType = kTagQuery;
    BoundedCopy(request->_caseid, query->m_caseId.c_str());
    fit.Bits(request->_trialseq, query->m_trialSequence);
    BoundedCopy(request->_depCode, query->m_departmentCode.c_str());
  } else {
    // A message with neither body ends here, before out is given a request.
    return VPSDK_RET_NULL_MESSAGE;
  }
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// A save carries every parameter (the disc password cut to 31 characters);
// a query only the device.
int32_t CMSFamilyRequests::FillBurnParam(VPSDKMessage* msg, CMSOutgoing& out) {
  // Save and query share this body type. For a query it is also where ReadBurnParam writes the
  // answer, over whatever parameters the caller had in it.
  auto* body = msg->Body<SaveBurnParamMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  FieldFit fit;
  auto request = dsl::MakeRef<cfl::CFLCUDiskRecordParamRequest>();
  // Set ahead of the branch because both operations name the device.
  CopyText(request->_devId, body->m_deviceId);
  if (msg->GetInnerMsg()->m_cmd == VPSDK_CMD_QUERY_BURN_PARAM) {
    // The password and the other parameters are not copied for a query, so they do not go out even
    // if the caller's body holds them.
    request->_dbOper = kBurnParamQuery;
  } else {
    // Any command but the query is taken as a save, so a further command on this step would need a
    // branch of its own.
    request->_dbOper = kBurnParamSave;
    CopyText(request->_password, body->m_discPassword, kShortText);
    fit(request->_expectTime, body->m_expectedTime);
    fit(request->_dataCheckOsdEn, body->m_dataCheckOsd);
    request->_multiBurnerDataCheck = body->m_multiBurnerCheck;
    fit(request->_multiBurnerDataCheckSpeed, body->m_multiBurnerCheckSpeed);
    request->_appendFile = body->m_appendFile;
  }
  if (!fit) return kValueDoesNotFit;
  out.request = std::move(request);
  return 0;
}

// Sends the control as an option command with named parameters. They are set as text, so the two
// numbers are written in decimal (a status of 1 goes out as "1") and need no range test.
int32_t CMSFamilyRequests::FillControlLive(VPSDKMessage* msg, CMSOutgoing& out) {
  auto* body = msg->Body<ControlLiveMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLOptionRequest>();
  request->setCommand(kControlLiveCommand);
  // Text gives the field an end of its own before it is passed on as a C string, since the
  // caller's field may have none.
  request->setParam("caseCode", Text(body->m_caseCode).c_str());
  request->setParam("caseNum", std::to_string(body->m_caseNumber).c_str());
  request->setParam("judge", Text(body->m_judge).c_str());
  request->setParam("status", std::to_string(body->m_status).c_str());
  out.request = std::move(request);
  return 0;
}

// ---- Reply steps --------------------------------------------------------------------------------

// The reply's two numbers and two texts (an element each), or the
// re-handling time in its first text.
int32_t CMSFamilyRequests::ReadGeneralMessage(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                              const char* text) {
  // Nothing is written to the waiting message until the reply has been read in full, so a reply
  // refused here or below leaves the body as it was.
  pugi::xml_document doc;
  if (!LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  const pugi::xml_node root = doc.document_element();
  // Taken once for both branches. pugixml gives an empty text for a missing element, so the
  // pointer is never null.
  const std::string first = root.child_value("_strMsg1");
  if (auto* time = waiting->Body<GetAlarmReDealTimeMsg>()) {
    // The minutes are the first text, read as a number (PeerNumber.h).
    int32_t minutes = 0;
    // Read into a local first, so a text that is not a number leaves the caller's m_reDealTime
    // alone. A first text of "30" gives 30 minutes.
    if (!ReplyRead().Number(first, &minutes).ok()) return VPSDK_RET_BAD_REPLY;
    time->m_reDealTime = minutes;
    return 0;
  }
  auto* body = waiting->Body<GeneralMessageMsg>();
  // The first number is needed; the second must read when it is there.
  int32_t params[2] = {};
  // The body is tested first and both numbers are read into params, so a bad second number cannot
  // leave the first one already stored. When the second is absent it stays 0.
  if (body == nullptr || !ReplyRead().Needed(root, "_iParam1", &params[0]).Optional(root, "_iParam2", &params[1]).ok()) {
    return VPSDK_RET_BAD_REPLY;
  }
  body->m_param1 = params[0];
  body->m_param2 = params[1];
  BoundedCopy(body->m_text1, first.c_str());
  BoundedCopy(body->m_text2, root.child_value("_strMsg2"));
  // The whole reply text is kept beside the four values, for a caller who needs more of it than is
  // read here.
  body->m_reply = BodyText(reply, text);
  return 0;
}

// The label and single-case documents are kept as they came; nothing reads them.
int32_t CMSFamilyRequests::ReadLabelReply(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                          const char* text) {
  // The text is not checked at all, so success here means that a reply came and not that it holds
  // a document.
  auto* body = waiting->Body<GeneralMessageMsg>();
  if (body == nullptr) return VPSDK_RET_BAD_REPLY;
  body->m_reply = BodyText(reply, text);
  return 0;
}

int32_t CMSFamilyRequests::ReadInterrogationSeq(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                const char* text) {
  auto* body = waiting->Body<InterrogationSeqMsg>();
  pugi::xml_document doc;
  // The body is tested before the document is loaded, and either failure counts as a bad reply.
  if (body == nullptr || !LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  const pugi::xml_node root = doc.document_element();
  // Read as unsigned, so that numbers above the signed range are accepted too.
  uint32_t number = 0;
  if (!ReplyRead().Needed(root, "m_seq", &number).ok()) return VPSDK_RET_BAD_REPLY;
  // substr with a start of 0 is valid even on an empty text, so a reply without a case id gives an
  // empty one. It is copied only after the number has been read, so a refused reply changes
  // nothing.
  BoundedCopy(body->m_replyCaseId, std::string(root.child_value("m_caseId")).substr(0, kShortText).c_str());
  // The platform's sequence of the case goes back as it came: its bits kept.
  body->m_replySequence = static_cast<int32_t>(number);
  return 0;
}

int32_t CMSFamilyRequests::ReadNoteTemplate(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                            const char* text) {
  auto* body = waiting->Body<NoteTemplateMsg>();
  const std::string form = BodyText(reply, text);
  // The reply is pairs of names and values, not XML. The type's key must be there, but its value
  // may be empty, and the name's key is not asked for.
  if (body == nullptr || form.find("m_templateType=") == std::string::npos) return VPSDK_RET_BAD_REPLY;
  BoundedCopy(body->m_replyTemplateType, FormField(form, "m_templateType").c_str());
  BoundedCopy(body->m_replyTemplateName, FormField(form, "m_templateName").c_str());
  return 0;
}

// The reply's user id and payload; the body's length becomes the payload's.
int32_t CMSFamilyRequests::ReadCommonSentence(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                              const char* text) {
  auto* body = waiting->Body<CommonSentenceMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUCommonSentenceResponse sentences;
  // The tests run in this order for a reason: the view is searched and parsed only once its
  // pointer is known to be set. The search for the payload's key refuses a body without one, which
  // would otherwise have to be told apart from an empty list of sentences.
  if (body == nullptr || view.data == nullptr ||
      std::string_view(view.data, view.length).find("_data=") == std::string_view::npos ||
      sentences.parseBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  BoundedCopy(body->m_replyUserId, sentences.m_userId);
  // Taken with its length, so sentences that hold zero bytes stay whole.
  body->m_reply.Assign(sentences.getData(), static_cast<int32_t>(sentences.getDataLength()));
  // From here on m_dataLength belongs to m_reply and no longer to m_request.
  body->m_dataLength = static_cast<int32_t>(sentences.getDataLength());
  return 0;
}

int32_t CMSFamilyRequests::ReadNotifyAll(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  auto* body = waiting->Body<NotifyAllMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUNotifyAllResponse users;
  // The reply is parsed into a local first, so a body that fails to parse leaves the caller's
  // earlier list as it was.
  if (body == nullptr || view.data == nullptr ||
      users.parseLargeBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  // Cleared so that a second reply on the same message replaces the list and does not add to it.
  body->m_online.clear();
  for (const cfl::OnlineUserInfo& u : users.users) {
    InterrogationRoomUser entry;
    CopyText(entry.userName, u.userName);
    CopyText(entry.ipAddress, u.ip);
    CopyText(entry.roomName, u.roomName);
    CopyText(entry.roomId, u.roomId);
    entry.status = static_cast<int32_t>(u.status);
    body->m_online.push_back(entry);
  }
  // Counted from the finished list, so the count and the records agree; with nobody online both
  // are empty and the step still succeeds.
  body->m_onlineCount = static_cast<int32_t>(body->m_online.size());
  return 0;
}

// Every room but its online state, as the body's room records.
int32_t CMSFamilyRequests::ReadLoginInterrogation(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                  const char* text) {
  auto* body = waiting->Body<LoginInterrogationMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCULoginInterrogationResponse rooms;
  if (body == nullptr || view.data == nullptr ||
      rooms.parseLargeBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  // One flat block with room for every record, sized up front so that the copies below stay inside
  // it. For 3 rooms the records start at 0, 1 and 2 times sizeof(InterrogationRoomEntry).
  std::string records(rooms.rooms.size() * sizeof(InterrogationRoomEntry), '\0');
  size_t at = 0;
  for (const cfl::InterrogationRoomInfo& r : rooms.rooms) {
    InterrogationRoomEntry entry;
    entry.roomId = r.interrogationRoomId;
    CopyText(entry.roomName, r.interrogationRoomName);
    CopyText(entry.clientIp, r.interrogationClientIP);
    CopyText(entry.deviceId, r.deviceId);
    CopyText(entry.deviceIp, r.devIP);
    entry.devicePort = r.devPort;
    CopyText(entry.hostLoginName, r.hostLoginName);
    CopyText(entry.hostLoginPassword, r.hostLoginPSW);
    // The record is stored byte for byte, which makes the struct's layout the format of m_rooms.
    // InterrogationRoomEntry must stay trivially copyable: a std::string or pointer-owning member
    // would break this copy.
    std::memcpy(records.data() + at, &entry, sizeof entry);
    at += sizeof entry;
    // The entry holds a host's password, so its bytes are cleared in each round as soon as they
    // are in the block.
    cfl::wipeBytes(&entry, sizeof entry);
  }
  // The body must take the records before the block is wiped below; the other way round it would
  // receive cleared bytes.
  body->m_rooms.Assign(records.data(), static_cast<int32_t>(records.size()));
  // The number of records in m_rooms. A reply with no rooms gives a count of 0 and is a success,
  // not a bad reply.
  body->m_roomCount = static_cast<int32_t>(rooms.rooms.size());
  // The hosts' passwords stay in the body only.
  cfl::wipeBytes(records.data(), records.size());
  return 0;
}

int32_t CMSFamilyRequests::ReadTemplateList(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                            const char* text) {
  auto* body = waiting->Body<GetTemplateListMsg>();
  const BodyView view = BodyOf(reply, text);
  cfl::CFLCUGetTemplateListResponse list;
  if (body == nullptr || view.data == nullptr ||
      list.parseLargeBody(view.data, static_cast<int32_t>(view.length)) != 0) {
    return VPSDK_RET_BAD_REPLY;
  }
  // Done only after the parse has succeeded, so a bad reply keeps the earlier templates and a good
  // one replaces them.
  body->m_templates.clear();
  for (const cfl::NoteTemplateInfo& t : list.templates) {
    NoteTemplateEntry entry;
    entry.id = static_cast<int32_t>(t.id);
    CopyText(entry.templateType, t.templateType);
    CopyText(entry.templateName, t.templateName);
    body->m_templates.push_back(entry);
  }
  // Set from the list just built, so the two agree after each good reply.
  body->m_templateCount = static_cast<int32_t>(body->m_templates.size());
  return 0;
}

// A query's tags as the platform wrote them; an add is marked answered.
int32_t CMSFamilyRequests::ReadRecordTag(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  // For an add the arrival of the reply is the whole answer: its text is not looked at, so even an
  // empty one counts.
  if (auto* add = waiting->Body<AddTrialTagMsg>()) {
    add->m_replied = 1;
    return 0;
  }
  auto* query = waiting->Body<QueryTagMsg>();
  std::string tags = BodyText(reply, text);
  // A query must bring some text, unlike an add; an empty reply is refused and the earlier m_reply
  // stays.
  if (query == nullptr || tags.empty()) return VPSDK_RET_BAD_REPLY;
  query->m_reply = std::move(tags);
  return 0;
}

// A query's "Root/BurnParam" document; a save's reply is not read.
int32_t CMSFamilyRequests::ReadBurnParam(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                         const char* text) {
  // Leaves before the body is touched, so after a save the caller's parameters are still those
  // that were sent.
  if (waiting->GetInnerMsg()->m_cmd != VPSDK_CMD_QUERY_BURN_PARAM) return 0;
  auto* body = waiting->Body<SaveBurnParamMsg>();
  pugi::xml_document doc;
  if (body == nullptr || !LoadBodyXml(doc, reply, text)) return VPSDK_RET_BAD_REPLY;
  // In pugixml the child of a missing node is again an empty node, so the one test below covers
  // both a missing Root and a missing BurnParam.
  const pugi::xml_node param = doc.child("Root").child("BurnParam");
  if (!param) return VPSDK_RET_BAD_REPLY;
  // The parameters' numbers must read when they are there (absent: 0).
  int32_t numbers[3] = {};
  ReplyRead read;
  // The places in numbers are the expected time, the OSD check and the check speed, in that order;
  // the assignments below depend on it.
  read.Optional(param, "expectTime", &numbers[0])
      .Optional(param, "dataCheckOsdEn", &numbers[1])
      .Optional(param, "multiBurnerDataCheckSpeed", &numbers[2]);
  // Tested before the first write to the body, so one unreadable number leaves all of the caller's
  // parameters unchanged.
  if (!read.ok()) return VPSDK_RET_BAD_REPLY;
  BoundedCopy(body->m_deviceId, param.child_value("devId"));
  body->m_expectedTime = numbers[0];
  BoundedCopy(body->m_discPassword, param.child_value("pwd"));
  body->m_dataCheckOsd = numbers[1];
  // A missing element reads as an empty text, which Switch counts as set. An absent switch
  // therefore becomes 1, while an absent number above becomes 0; the same holds for appendFile.
  body->m_multiBurnerCheck = Switch(param.child_value("multiBurnerDataCheck")) ? 1 : 0;
  body->m_multiBurnerCheckSpeed = numbers[2];
  body->m_appendFile = Switch(param.child_value("appendFile")) ? 1 : 0;
  return 0;
}

// The option reply of the broadcast control: the same command, or no answer.
int32_t CMSFamilyRequests::ReadControlLive(CMSFamilyRequests*, cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                           const char* text) {
  cfl::OptionCommand command;
  command.fromXml(BodyText(reply, text).c_str());
  // The reply is judged by its command alone. Its other contents are not read, and nothing is
  // written to the waiting body, so the caller learns the outcome from the return code.
  if (waiting->Body<ControlLiveMsg>() == nullptr || command.command != kControlLiveCommand) {
    return VPSDK_RET_BAD_REPLY;
  }
  return 0;
}

}  // namespace VPSdk
