#pragma once
// KChatHelper and DeviceHelper: the client's stateless utilities. History
// decoding turns a sync reply's server changes into one dictionary per record;
// the JSON and size helpers serve conference bodies and traffic counts; the
// device facts feed the version header and the log analytics. Safe from any
// thread. The error makers of KChatHelper live with the error table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/foundation/Value.h"
#include "messaging/api/KChatErrors.h"

namespace messaging::api {

namespace KChatHelper {
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view bytes);
// The history records of a SyncResp's server changes, in order; none for
// bytes that are no SyncResp or a reply without server changes. A record
// whose extension does not decode keeps only its ten base entries.
std::optional<kit::Value> PBdecode(std::string_view bytes);
// A stable serialised size of a header dictionary, for traffic counts.
uint64_t BytesForDictionary(const kit::Value& dictionary);
// Pretty-printed JSON of the dictionary; none when it gives no bytes.
std::optional<std::string> creatJSONstringFromDic(const kit::Value& dictionary);
}  // namespace KChatHelper

namespace DeviceHelper {
std::string deviceName();     // the machine's host name
std::string deviceModel();    // the machine's hardware name
std::string localizedModel(); // the same: no localised form here
std::string systemVersion();  // the kernel release
std::optional<std::string> deviceId();  // the machine id as UUID text, when readable
}  // namespace DeviceHelper

}  // namespace messaging::api
