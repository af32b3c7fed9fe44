#pragma once
// Reply records of coupons, contact persons and deposits: each reply is read
// whole, so these records carry the envelope's code, msg and typed data. Built
// through ReplyRecord; plain values, any thread.
#include <string>
#include <vector>

#include "app/foundation/ReplyRecord.h"

namespace app {

// One coupon (`id` -> couponId).
struct VTCouponList_Model {
  std::string couponId, batch_name, type, discount, full, desc, start_date, end_date, nowtime, is_used, abs_date;
  static const records::FieldList<VTCouponList_Model>& fields();
};

// The whole coupon reply; data is required.
struct VTCoupon_Model {
  std::string code, msg;
  std::vector<VTCouponList_Model> data;
  static const records::FieldList<VTCoupon_Model>& fields();
};

// One contact person (`id` -> contactId).
struct VTContacterList_Model {
  std::string name, mobile, contactId, isdefault;
  static const records::FieldList<VTContacterList_Model>& fields();
};

// The whole contact reply; code, msg and data are required.
struct VTContacter_Model {
  std::string code, msg;
  std::vector<VTContacterList_Model> data;
  static const records::FieldList<VTContacter_Model>& fields();
};

struct VTDepositList_Model {
  std::string deposit, desc;
  static const records::FieldList<VTDepositList_Model>& fields();
};

// The deposits of one store; data is required.
struct VTDepositData_Model {
  std::string name, sid;
  std::vector<VTDepositList_Model> data;
  static const records::FieldList<VTDepositData_Model>& fields();
};

// The whole deposit reply; code, msg and data are required.
struct VTDeposit_Model {
  std::string code, msg;
  std::vector<VTDepositData_Model> data;
  static const records::FieldList<VTDeposit_Model>& fields();
};

}  // namespace app
