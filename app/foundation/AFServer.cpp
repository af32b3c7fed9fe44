#include "app/foundation/AFServer.h"

#include <mutex>

#include "app/foundation/AppContext.h"
#include "app/foundation/Common.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace app {
namespace {

std::mutex gMutex;
AFServer::JpegEncoder gEncoder;  // guarded by gMutex

// Delivers a failure that arose before any request left, on the main queue like
// every other callback.
void failLater(const AFServer::Failure& failure, kit::net::ErrorCode code, std::string message) {
  if (!failure) return;
  kit::RunLoop::main().post([failure, code, message = std::move(message)] { failure({code, message}); });
}

// POST and GET: any HTTP success is handed on, its body read as JSON if it is.
kit::net::Completion plainReply(AFServer::Completion completion, AFServer::Failure failure) {
  return [completion = std::move(completion), failure = std::move(failure)](const kit::net::HttpResult& r) {
    if (!r.ok()) {
      if (failure) failure(*r.error);
      return;
    }
    if (completion) completion(AFServer::dictionaryWithJsonString(r.response.body));
  };
}

}  // namespace

std::chrono::milliseconds AFServer::timeout() {
  const double seconds = kit::Settings::shared().number(kTimeoutSetting, static_cast<double>(kDefaultTimeout.count()));
  return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
}

const kit::net::HttpSession& AFServer::sharedClient() { return AppContext::current().apiClient(); }

void AFServer::registerUserWithUrl(const std::string& url, const kit::net::Fields& dic, Completion completion,
                                   Failure failure) {
  sharedClient().postForm(url, dic, plainReply(std::move(completion), std::move(failure)));
}

void AFServer::GET(const std::string& url, const kit::net::Fields& params, Completion completion, Failure failure) {
  // The URL is a fixed address; every value travels in params, escaped one by
  // one by the query encoding.
  kit::net::HttpSession session({.timeout = timeout()});
  session.get(url, params, plainReply(std::move(completion), std::move(failure)));
}

std::optional<kit::Value> AFServer::dictionaryWithJsonString(const std::optional<std::string>& text) {
  return Common::dictionaryWithJsonString(text);
}

std::string AFServer::uploadKey(const std::string& permitCode, const std::string& yyyyMMdd) {
  return Common::md5HexDigest(permitCode + yyyyMMdd);
}

std::string AFServer::pictureURL(const std::string& picId, const std::string& sizeToken) {
  std::string base = kit::Settings::shared().string(kPictureBaseSetting, "");
  while (!base.empty() && base.back() == '/') base.pop_back();
  const size_t cut = picId.size() >= 4 ? picId.size() - 4 : 0;
  return base + "/" + picId.substr(0, cut) + sizeToken + picId.substr(cut);
}

void AFServer::setJpegEncoder(JpegEncoder encoder) {
  std::lock_guard lock(gMutex);
  gEncoder = std::move(encoder);
}

void AFServer::uploadImageWithImage(const kit::ui::Image& image, Completion completion, Failure failure) {
  JpegEncoder encoder;
  {
    std::lock_guard lock(gMutex);
    encoder = gEncoder;
  }
  std::optional<std::string> jpeg = encoder ? encoder(image, kJpegQuality) : std::nullopt;
  if (!jpeg) return failLater(failure, kit::net::ErrorCode::Other, "the picture could not be encoded as JPEG");
  uploadJpegData(*jpeg, std::move(completion), std::move(failure));
}

void AFServer::uploadJpegData(const std::string& jpeg, Completion completion, Failure failure) {
  const std::string permit = kit::Settings::shared().string(kUploadPermitSetting, "");
  if (permit.empty()) return failLater(failure, kit::net::ErrorCode::Other, "picture upload is not configured");
  const std::string base = kit::Settings::shared().string(kUploadBaseSetting, "");
  if (base.empty()) return failLater(failure, kit::net::ErrorCode::BadUrl, "picture upload is not configured");

  const std::string key = uploadKey(permit, Common::getSystemDate("yyyyMMdd"));
  // The file server reads the picture from the plain field and from the file
  // part alike, and the file part keeps the PNG label it has always had.
  std::vector<kit::net::MultipartPart> parts{
      kit::net::MultipartPart::field("permit_code", permit),
      kit::net::MultipartPart::field("file_category", kFileCategory),
      kit::net::MultipartPart::field("key", key),
      kit::net::MultipartPart::field("pfile", jpeg),
      kit::net::MultipartPart::file("pfile", "pfile", "image/png", jpeg),
  };
  // No cache sits under the session, so every upload reaches the server.
  kit::net::HttpSession session({.timeout = timeout()});
  session.postMultipart(
      base + kUploadPage, std::move(parts),
      [completion = std::move(completion), failure = std::move(failure)](const kit::net::HttpResult& r) {
        if (!r.ok()) {
          if (failure) failure(*r.error);
          return;
        }
        if (r.response.mediaType() != kUploadReplyType) {
          if (failure)
            failure({kit::net::ErrorCode::BadReply, "unacceptable content type: " + r.response.mediaType()});
          return;
        }
        auto reply = dictionaryWithJsonString(r.response.body);
        if (!reply) {
          if (failure) failure({kit::net::ErrorCode::BadReply, "the reply is not JSON"});
          return;
        }
        if (completion) completion(reply);
      });
}

}  // namespace app
