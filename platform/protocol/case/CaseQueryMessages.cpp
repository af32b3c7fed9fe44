/*
 * Binds the three interrogation searches to their opcodes. Each request is a checked form sent
 * with GET to a URL ending in "?", and each reply is a large message that just carries its body,
 * so nothing here parses the results. The 2078 search alone sets the trailing-ampersand flag on
 * its form.
 */
#include "platform/protocol/case/CaseQueryMessages.h"

namespace cfl {

namespace {
constexpr uint16_t kQueryPiece = 512;  // one formatted pair: a 255-character text behind its key
}  // namespace

// The table has to come before the constructor, which names it; request and reply share one
// opcode.
CFL_TABLE_FIELDS(CFLCUQueryInterrogationCaseInfoRequest, CFL_QUERY_CASE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryInterrogationCaseInfoRequest, CFLGetQueryRequest, 2004,
                      queryUrl(checkedForm(kCFLCUQueryInterrogationCaseInfoRequestFields, kQueryPiece, kQueryPiece)))
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUQueryInterrogationCaseInfoResponse, 2004)

CFL_TABLE_FIELDS(CFLCUQueryInterrogationPersonInfoRequest, CFL_QUERY_PERSON_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryInterrogationPersonInfoRequest, CFLGetQueryRequest, 2078,
                      queryUrl(checkedForm(kCFLCUQueryInterrogationPersonInfoRequestFields, kQueryPiece, kQueryPiece,
                                           CFL_BODY_TRAILING_AMP)))
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUQueryInterrogationPersonInfoResponse, 2078)

CFL_TABLE_FIELDS(CFLCUQueryInterrogationPersonInfoRequestEx, CFL_QUERY_TRIAL_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryInterrogationPersonInfoRequestEx, CFLGetQueryRequest, 2237,
                      queryUrl(checkedForm(kCFLCUQueryInterrogationPersonInfoRequestExFields, kQueryPiece,
                                           kQueryPiece)))
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUQueryInterrogationPersonInfoResponseEx, 2237)

}  // namespace cfl
