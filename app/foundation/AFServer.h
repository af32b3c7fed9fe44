#pragma once
// AFServer: the application's one client of its own HTTP API.
//
// Class operations only: a form POST to an endpoint under the API base (the
// shared client), a GET with a query to a full URL (the search host), and the
// upload of a picture to the file server. AFServer does not read the reply
// envelope: the POST and GET hand the parsed JSON (or nothing, for a body that
// is not JSON) to the completion; transport failures, time-outs and statuses
// outside 200-299 go to the failure callback. Callbacks run on the main queue;
// an absent callback is simply not called. No request is ever cancelled: a
// screen that has gone still receives its callbacks, so callbacks must hold
// their screens weakly.
//
// The shared client is the current launch's (AppContext): it reads the API base
// (Singleton's requestHttpURL + "api_v6/") once, when it is first used; the
// launch sets requestHttpURL before that.
// Settings: "api.timeout_s" (15), "api.upload_base" (the file server's root,
// ending in "/"), "api.upload_permit_code" (empty: uploads report that they are
// not configured), "api.picture_base" (the picture host's root).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/Image.h"

namespace app {

class AFServer {
 public:
  using Completion = std::function<void(const std::optional<kit::Value>& reply)>;
  using Failure = std::function<void(const kit::net::HttpError& error)>;
  // Turns a picture into JPEG bytes at a compression quality (0..1); installed
  // by the layer that owns pixels. Nothing when it cannot.
  using JpegEncoder = std::function<std::optional<std::string>(const kit::ui::Image& image, double quality)>;

  static inline const std::string kTimeoutSetting = "api.timeout_s";
  static inline const std::string kUploadBaseSetting = "api.upload_base";
  static inline const std::string kUploadPermitSetting = "api.upload_permit_code";
  static inline const std::string kPictureBaseSetting = "api.picture_base";
  static constexpr std::chrono::seconds kDefaultTimeout{15};
  static constexpr double kJpegQuality = 0.4;
  static inline const std::string kUploadPage = "FileWriterInner.php";
  static inline const std::string kFileCategory = "VNTO";
  // The only content type the file server's reply may have.
  static inline const std::string kUploadReplyType = "text/html";
  // Size tokens of pictures read back from the picture host.
  static inline const std::string kTeacherAvatarSize = "_350X350_0_0_0";
  static inline const std::string kShowcaseSize = "_320X240_0_0_0";
  static inline const std::string kUserAvatarSize = "_300X300_0_0_0";

  // The shared client (made on first use, once per launch).
  static const kit::net::HttpSession& sharedClient();
  // The time-out of every request (the setting, or the default).
  static std::chrono::milliseconds timeout();

  // The generic API call: POSTs the fields as a form to the endpoint under the
  // API base (or to an absolute URL).
  static void registerUserWithUrl(const std::string& url, const kit::net::Fields& dic, Completion completion,
                                  Failure failure);
  // A GET on a full URL with the fields as its query, through a fresh session.
  static void GET(const std::string& url, const kit::net::Fields& params, Completion completion, Failure failure);
  // Uploads one picture as JPEG to the file server; the completion receives the
  // parsed reply ({"flag": 1, "result": {"pic_id": ...}}).
  static void uploadImageWithImage(const kit::ui::Image& image, Completion completion, Failure failure);
  // The same with the JPEG bytes already made.
  static void uploadJpegData(const std::string& jpeg, Completion completion, Failure failure);
  // The JSON value of the text, nothing when absent or not JSON.
  static std::optional<kit::Value> dictionaryWithJsonString(const std::optional<std::string>& text);

  // The upload key: the MD5 hex digest of the permit code followed by the date "yyyyMMdd".
  static std::string uploadKey(const std::string& permitCode, const std::string& yyyyMMdd);
  // The address of a stored picture at a size: picture host + "/" + pic_id with
  // the token inserted before its last four characters (the extension).
  static std::string pictureURL(const std::string& picId, const std::string& sizeToken);

  // Installed once for the process by the layer that owns pixels.
  static void setJpegEncoder(JpegEncoder encoder);
};

}  // namespace app
