/*
 * Asks the server for group information and turns its answer into one string of wire bytes per
 * record. The handler builds the request and hands it to the session together with the waiting
 * message. When the reply arrives, the response method finds that message's body again, and the
 * type stored there, not anything in the reply, selects the record layout. The storing function
 * and the response method meet in the result: negative for a broken length, otherwise a count.
 */
#include "platform/client/cms/CMSInformationQuery.h"

#include <string>
#include <type_traits>
#include <vector>

#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/FieldFit.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/protocol/traffic/InformationMessages.h"

namespace VPSdk {

namespace {

size_t RecordSizeOf(cfl::InformationLayout layout) {
  switch (layout) {
    case cfl::InformationLayout::A: return cfl::InformationRecordA::kSize;
    case cfl::InformationLayout::B: return cfl::InformationRecordB::kSize;
    case cfl::InformationLayout::C: return cfl::InformationRecordC::kSize;
    // Zero means the type has no records; StoreInformationRecords tests for it before dividing by
    // the size.
    default: return 0;
  }
}

}  // namespace

template <class Record>
std::vector<std::string> InformationRecordTexts(const std::vector<Record>& records) {
  std::vector<std::string> out;
  for (const Record& r : records) {
    cfl::InformationRecords one;
    // The writer takes a whole set of records, so each record goes alone into a fresh set, in the
    // list of its own layout. The test is made at compile time because push_back of another record
    // type would not compile.
    if constexpr (std::is_same_v<Record, cfl::InformationRecordA>) one.a.push_back(r);
    if constexpr (std::is_same_v<Record, cfl::InformationRecordB>) one.b.push_back(r);
    if constexpr (std::is_same_v<Record, cfl::InformationRecordC>) one.c.push_back(r);
    out.push_back(cfl::writeInformationRecords(one));
  }
  return out;
}

// The template's body is in this source file, so callers elsewhere can link only against these
// three instantiations. A new record type needs its own line here.
template std::vector<std::string> InformationRecordTexts(const std::vector<cfl::InformationRecordA>&);
template std::vector<std::string> InformationRecordTexts(const std::vector<cfl::InformationRecordB>&);
template std::vector<std::string> InformationRecordTexts(const std::vector<cfl::InformationRecordC>&);

int32_t StoreInformationRecords(GetGroupByTypeMsg& body, const char* data, size_t length) {
  const cfl::InformationLayout layout = cfl::queryInformationLayout(static_cast<uint32_t>(body.m_type));
  const size_t size = RecordSizeOf(layout);
  if (size == 0) return 0;
  // Tested before the body is touched, so a refused reply leaves earlier arrays and count as they
  // were. With records of 100 bytes, 250 bytes give -1, while an empty reply passes as zero
  // records.
  if (length % size != 0) return -1;
  const cfl::InformationRecords records = cfl::readInformationRecords(layout, data, length);
  // Organisation records, name pairs and person records each have their array.
  body.m_reply1 = InformationRecordTexts(records.a);
  body.m_reply2 = InformationRecordTexts(records.c);
  body.m_reply3 = InformationRecordTexts(records.b);
  body.m_replyCount = static_cast<int32_t>(records.size());
  return body.m_replyCount;
}

int32_t CMSInformationQuery::HandleGetGroupByType(VPSDKMessage* msg) {
  auto* body = msg->Body<GetGroupByTypeMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  auto request = dsl::MakeRef<cfl::CFLCUQueryInformationRequest>();
  request->id = static_cast<uint32_t>(m_context.session.m_userId);
  // The sub type is a depth: -1 (all levels) goes with every bit set.
  if (!FieldFit()(request->type, body->m_type).AllOnes(request->subType, body->m_subType)) return kValueDoesNotFit;
  BoundedCopy(request->orgCode, body->m_coding);
  // The request is moved away here and must not be used afterwards. Both earlier returns leave
  // before this call, so nothing has been sent for them.
  return m_context.session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
}

void CMSInformationQuery::OnQueryInformationResponse(cfl::CFLMessage* reply, VPSDKMessage* waiting,
                                                     const char* large) {
  auto* body = waiting->Body<GetGroupByTypeMsg>();
  if (body == nullptr) {
    waiting->Reply(kBrokenRecords);  // never left waiting
    return;
  }
  const BodyView view = BodyOf(reply, large);
  // The count is not passed on as the answer: three stored records give 0 here, and the caller
  // reads the 3 from m_replyCount.
  waiting->Reply(StoreInformationRecords(*body, view.data, view.length) < 0 ? kBrokenRecords : 0);
}

}  // namespace VPSdk
