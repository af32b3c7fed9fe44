/*
 * Ties the delete, lock and unlock messages to operations 21, 153 and 154, request and reply
 * sharing a number. Requests are checked forms of their field lists, the delete reply is XML
 * elements, and the two lock replies share one layout without fields.
 */
#include "platform/protocol/recording/RecordLockMessages.h"

namespace cfl {

namespace {
// The lock replies wait for a short body; the delete reply does not.
constexpr CFLBodyLayout kLockReply = shortBodyCheck(kEmptyReplyUselessRequired);
}  // namespace

CFL_TABLE_FIELDS(CFLDeleteRecordRequest, CFL_DELETE_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteRecordRequest, CFLTableRequest, 21, checkedForm(kCFLDeleteRecordRequestFields, 384, 384))
CFL_TABLE_FIELDS(CFLDeleteRecordResponse, CFL_DELETE_RECORD_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteRecordResponse, CFLTableResponse, 21, elementXmlBody(kCFLDeleteRecordResponseFields))

CFL_TABLE_FIELDS(CFLLockRecordRequest, CFL_LOCK_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLockRecordRequest, CFLTableRequest, 153, checkedForm(kCFLLockRecordRequestFields, 256, 128))
CFL_TABLE_CONSTRUCTOR(CFLLockRecordResponse, CFLTableResponse, 153, kLockReply)
CFL_TABLE_FIELDS(CFLUnLockRecordRequest, CFL_LOCK_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLUnLockRecordRequest, CFLTableRequest, 154, checkedForm(kCFLUnLockRecordRequestFields, 256, 128))
CFL_TABLE_CONSTRUCTOR(CFLUnLockRecordResponse, CFLTableResponse, 154, kLockReply)

}  // namespace cfl
