/*
 * Binds each text-message class to its operation number and body layout; a request and its reply
 * share the number, 2191 to save, 2181 to query.
 */
#include "platform/protocol/site/SmsMessages.h"

namespace cfl {

namespace {
constexpr uint16_t kSmsPiece = 1024;
}  // namespace

CFL_SITE_FORM(CFLCUSaveSMSRequest, CFL_SAVE_SMS_FIELDS, 2191, kSmsPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveSMSResponse, CFLTableResponse, 2191, rawLayout(kContentTypeByFamily, kStrict))
CFL_SITE_FORM(CFLCUQuerySMSRequest, CFL_QUERY_SMS_FIELDS, 2181, kSmsPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUQuerySMSResponse, CFLTableResponse, 2181, rawLayout(kContentTypeByFamily, kLargeBody))

}  // namespace cfl
