#pragma once
// ReplyRecord: the application's reply records and parameter records map
// through the one record mechanism of kit/foundation (kit/foundation/Records.h),
// which the wallet's gateway models use as well: each record lists its fields
// once in a static `fields()` table, fromJson() builds it (or refuses it when a
// required field is missing or does not fit) and toFields()/toJson() write it
// back. `app::records` names that mechanism in the application's code. Pure
// functions over values; any thread.
#include "kit/foundation/Records.h"
#include "kit/net/Http.h"

namespace app {
namespace records = kit::records;
}  // namespace app
