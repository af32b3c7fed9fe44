#pragma once
// The persisted keys of the application's screens, in one place so that every
// writer and reader spells them the same way. Values live in the standard user
// defaults, except the wallet keys, which VTTools keeps in the keychain.
#include <string>

namespace app::keys {

// Id of the logged-in user; absent or empty means logged out.
inline const std::string VTUID = "VTUID";
inline const std::string DeviceToken = "DeviceToken";
inline const std::string latitude = "latitude";
inline const std::string longitude = "longitude";
inline const std::string locationEnabled = "locationEnabled";
// Last reachability state: "ReachableViaWiFi", "ReachableViaWWAN" or "NotReachable".
inline const std::string isNetwork = "isNetwork";
inline const std::string SaveVersion = "SaveVersion";
inline const std::string search = "search";
inline const std::string passwordTime = "passwordTime";
inline const std::string TimeDate = "TimeDate";
inline const std::string currentDate = "currentDate";
inline const std::string AVATAR = "AVATAR";
inline const std::string NICKNAME = "NICKNAME";
inline const std::string ORG_AUTH = "ORG_AUTH";
inline const std::string firstReservation = "firstReservation";

// Wallet keys: secrets, kept in the keychain through VTTools and removed at logout.
inline const std::string Partner = "Partner";
inline const std::string SecretKey = "SecretKey";
inline const std::string SecretKeyForDES = "SecretKeyForDES";
inline const std::string MemberId = "MemberId";
inline const std::string currentTime = "currentTime";

// Reachability texts stored under isNetwork.
inline const std::string kNotReachable = "NotReachable";
inline const std::string kReachableViaWiFi = "ReachableViaWiFi";
inline const std::string kReachableViaWWAN = "ReachableViaWWAN";

// Keys formed with a suffix: separate per user, layout entry or order.
inline std::string userMail(const std::string& uid) { return "userMail" + uid; }
inline std::string layoutBool(const std::string& entryId) { return "layoutBool" + entryId; }
inline std::string buZhiList(const std::string& orderId) { return "buZhiList" + orderId; }

}  // namespace app::keys
