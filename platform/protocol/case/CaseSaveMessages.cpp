/*
 * Gives each save message its operation number and body layout; the work of building and reading
 * bodies is left to the base classes. A request and its response carry the same number, so a pair
 * must be changed together. The case and person saves are forms driven by their field tables,
 * while the interrogation record adds a payload behind its table's pairs.
 */
#include "platform/protocol/case/CaseSaveMessages.h"

#include <iterator>

namespace cfl {

namespace {
// The piece, not the field, bounds the longer texts: "m_CaseReason=" takes 13 bytes, "&" and the
// closing NUL two more, which leaves 113 characters although the field is declared with 256.
constexpr uint16_t kSavePiece = 128;  // one formatted pair of the case and person saves
constexpr CFLBodyLayout kRawReply = rawBody();
constexpr CFLBodyLayout kAttached = attachedDataBody();
}  // namespace

CFL_TABLE_FIELDS(CFLCUSaveInterrogationCaseInfoRequest, CFL_SAVE_CASE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveInterrogationCaseInfoRequest, CFLTableRequest, 2005,
                      checkedForm(kCFLCUSaveInterrogationCaseInfoRequestFields, kSavePiece, kSavePiece,
                                  CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveInterrogationCaseInfoResponse, CFLTableResponse, 2005, kRawReply)

CFL_TABLE_FIELDS(CFLCUSaveInterrogationPersonInfoRequest, CFL_SAVE_PERSON_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveInterrogationPersonInfoRequest, CFLTableRequest, 2006,
                      checkedForm(kCFLCUSaveInterrogationPersonInfoRequestFields, kSavePiece, kSavePiece,
                                  CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveInterrogationPersonInfoResponse, CFLTableResponse, 2006, kRawReply)

namespace {
// The table has to come before the layout, which keeps its address and its element count; "_data"
// is the key the payload follows.
CFL_TABLE_FIELDS(CFLCUSaveInterrogationInfoRequest, CFL_SAVE_INFO_FIELDS)
const CFLAttachedLayout kSaveInfoPairs{kCFLCUSaveInterrogationInfoRequestFields,
                                       std::size(kCFLCUSaveInterrogationInfoRequestFields), "_data"};
}  // namespace
CFLCUSaveInterrogationInfoRequest::CFLCUSaveInterrogationInfoRequest()
    : CFLAttachedDataRequest(2007, kAttached, kSaveInfoPairs) {}
CFL_TABLE_CONSTRUCTOR(CFLCUSaveInterrogationInfoResponse, CFLTableResponse, 2007, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLCUSaveAllInterrogationInfoRequest, CFLTableRequest, 2092, kAttached)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveAllInterrogationInfoResponse, CFLTableResponse, 2092, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLCUSavePartInterrogationInfoRequest, CFLTableRequest, 2093, kAttached)
CFL_TABLE_CONSTRUCTOR(CFLCUSavePartInterrogationInfoResponse, CFLTableResponse, 2093, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveAllInterrogationInfoRequestEx, CFLTableRequest, 2236, kAttached)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveAllInterrogationInfoResponseEx, CFLTableResponse, 2236, kEmptyReplyUselessRequired)

}  // namespace cfl
