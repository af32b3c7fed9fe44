#pragma once
// The messaging client's errors: every code of the domain "KChatErrorDomain"
// with its localisation key and the default text the client carries, as one
// row table, and KChatHelper's error makers. A description is the host's
// localisation table entry for the key when the host installed a table that
// has one, else the default text. Safe from any thread.
#include <functional>
#include <optional>
#include <string>

#include "messaging/transport/KChatError.h"

namespace messaging::api {

using transport::KChatError;

// One kind of error: its code, its localisation key (empty: never looked up)
// and the text used when the host's table has no entry.
struct KChatErrorRow {
  int code;
  const char* key;
  const char* text;
};

namespace KChatErrors {
inline constexpr KChatErrorRow kUsernameOrPasswordNull{11, "KChatInvalidParam", "username or password is null"};
inline constexpr KChatErrorRow kTokenNull{11, "KChatInvalidParam", "token is null"};
inline constexpr KChatErrorRow kPasswordNil{11, "KChatInvalidParam", "password is nil"};
// A caller's tag the session files its own operations under (-1 to -5).
inline constexpr KChatErrorRow kReservedTag{11, "KChatInvalidParam", "tag is reserved"};
// The push-registration facade before its sign-in.
inline constexpr KChatErrorRow kPushNotSignIn{21, "RUZuzuZIZNotSignIn", "device not login"};
inline constexpr KChatErrorRow kNotRunning{13, "KChatNotRunningError", "KChat instance not running"};
inline constexpr KChatErrorRow kAuth401{16, "KChatAuthError", "401 auth error"};
inline constexpr KChatErrorRow kAuthExpired{16, "KChatAuthError", "902/903 auth expired"};
inline constexpr KChatErrorRow kInitNoClientId{21, "kchatInitError", "clientId can't be nil!"};
inline constexpr KChatErrorRow kCachePathMissing{21, "kchatFileNotExist", "cache path is not exist"};
inline constexpr KChatErrorRow kSendFileMissing{21, "KChatFileNotExistError", "KChat send file not exist"};
inline constexpr KChatErrorRow kThumbnailMissing{21, "KChatFileNotExistError", "thumbnail not exist"};
inline constexpr KChatErrorRow kThumbnailTooLarge{22, "KChatFileTooLargeError", "thumbnail too large"};
inline constexpr KChatErrorRow kGetFile{23, "KChatGetFileError", "KChatGetFile"};
inline constexpr KChatErrorRow kCacheNotDirectory{24, "KChatNotDirectory", "cache path is not directory"};
inline constexpr KChatErrorRow kFileOpen{25, "KChatFileOpenError", "open local file for write failed"};
inline constexpr KChatErrorRow kNetworkIsDisconnect{31, "KChatDisconnectError", "Network is disconnect"};
inline constexpr KChatErrorRow kDisconnected{31, "KChatDisconnectError", "network disconnected"};
inline constexpr KChatErrorRow kTimeout{32, "KChatTimeoutError", "operation timeout"};
inline constexpr KChatErrorRow kWriteTimeout{34, "KChatWriteTimeoutError", "write timeout"};
inline constexpr KChatErrorRow kCannotConnect{35, "KChatAuthError", "Socket can't connect to servers"};
// A gateway reply to a caller's request that the client cannot decode (a
// group request's answer): the request ends with it, once.
inline constexpr KChatErrorRow kReplyUnreadable{36, "KChatDecodeError", "reply can not be decoded"};
// The unread-number calls use this text as it is, never looked up.
inline constexpr KChatErrorRow kNegativeNumber{400, "", "number can not less then 0"};

// The localisation table of the host ("KChatSDK"): answers the text for a key,
// or nothing. Installing none (the default) keeps the default texts.
using LocalizationTable = std::function<std::optional<std::string>(const std::string& key)>;
void setLocalizationTable(LocalizationTable table);

KChatError make(const KChatErrorRow& row);
// An error made below the facade (the connection's), its description the
// host's entry for its key when there is one; one without a key as it is.
KChatError localize(KChatError error);
// A handshake refusal (600 gives 14, 601 gives 15): the reply's own text, not looked up.
KChatError handshakeRefused(int code, std::string content);
// A conference reply whose code is not "200": the server's code and "msg" text.
KChatError serverError(int code, std::string msg);
}  // namespace KChatErrors

namespace KChatHelper {
// Code 21: the host's entry for `key`, or `text`.
KChatError sdkLocalized(const std::string& key, const std::string& text);
KChatError sdkInstanceError(const std::string& text);
KChatError sdkServiceRequestError(const std::string& text);
KChatError sdkHttpRequestError(const std::string& text);
}  // namespace KChatHelper

}  // namespace messaging::api
