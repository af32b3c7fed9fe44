/*
 * Defines the fingerprint messages by field tables and body layouts alone. Requests are checked
 * forms with bounded pairs, replies are XML elements, and each reply carries its request's opcode.
 */
#include "platform/protocol/traffic/FingerprintMessages.h"

namespace cfl {

namespace {
// Both requests use these sizes. kPairPiece has to agree with the peer's pair buffer: a larger
// value would let pairs through that do not fit there.
constexpr uint16_t kPairPiece = 384;
constexpr uint16_t kReadPiece = 4224;
}  // namespace

CFL_TABLE_FIELDS(CFLGetDactylogramRequest, CFL_GET_DACTYLOGRAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetDactylogramRequest, CFLTableRequest, 2000,
                      checkedForm(kCFLGetDactylogramRequestFields, kPairPiece, kReadPiece))
// The element is optional; a short body is waited for.
CFL_TABLE_FIELDS(CFLGetDactylogramResponse, CFL_DACTYLOGRAM_TEXT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetDactylogramResponse, CFLTableResponse, 2000,
                      shortBodyCheck(elementXmlBody(kCFLGetDactylogramResponseFields)))

CFL_TABLE_FIELDS(CFLCheckDactylogramRequest, CFL_CHECK_DACTYLOGRAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCheckDactylogramRequest, CFLTableRequest, 2001,
                      checkedForm(kCFLCheckDactylogramRequestFields, kPairPiece, kReadPiece))
CFL_TABLE_FIELDS(CFLCheckDactylogramResponse, CFL_DACTYLOGRAM_STATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCheckDactylogramResponse, CFLTableResponse, 2001,
                      shortBodyCheck(elementXmlBody(kCFLCheckDactylogramResponseFields)))

}  // namespace cfl
