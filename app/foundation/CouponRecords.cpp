/*
 * Gives each coupon, contact and deposit record the table that ties reply keys to its members; a
 * VT_LIST entry leads on to its elements' own table, so a deposit reply passes through three:
 * VTDeposit_Model, VTDepositData_Model, VTDepositList_Model.
 */
#include "app/foundation/CouponRecords.h"

#include "app/foundation/RecordFieldMacros.h"

namespace app {

using records::kRequired;

// VT_TEXT uses the member's name as the reply key, so renaming a member changes the key;
// VT_TEXT_KEY states the key separately.
VT_RECORD_FIELDS(VTCouponList_Model, VT_TEXT_KEY("id", couponId), VT_TEXT(batch_name), VT_TEXT(type),
                 VT_TEXT(discount), VT_TEXT(full), VT_TEXT(desc), VT_TEXT(start_date), VT_TEXT(end_date),
                 VT_TEXT(nowtime), VT_TEXT(is_used), VT_TEXT(abs_date))

VT_RECORD_FIELDS(VTCoupon_Model, VT_TEXT(code), VT_TEXT(msg), VT_LIST(data, kRequired))

VT_RECORD_FIELDS(VTContacterList_Model, VT_TEXT(name), VT_TEXT(mobile), VT_TEXT_KEY("id", contactId),
                 VT_TEXT(isdefault))

VT_RECORD_FIELDS(VTContacter_Model, VT_TEXT(code, kRequired), VT_TEXT(msg, kRequired), VT_LIST(data, kRequired))

VT_RECORD_FIELDS(VTDepositList_Model, VT_TEXT(deposit), VT_TEXT(desc))

VT_RECORD_FIELDS(VTDepositData_Model, VT_TEXT(name), VT_TEXT(sid), VT_LIST(data, kRequired))

VT_RECORD_FIELDS(VTDeposit_Model, VT_TEXT(code, kRequired), VT_TEXT(msg, kRequired), VT_LIST(data, kRequired))

}  // namespace app
