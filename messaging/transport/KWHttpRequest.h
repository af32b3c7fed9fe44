#pragma once
// KWHttpRequest: the messaging client's HTTP side channel (token, host list
// and the services built on it). Builds requests with the client's standard
// headers and an optional multipart upload, sends them synchronously or
// asynchronously through kit/net, and watches asynchronous ones with a
// one-shot timer on the main run loop (the installed clock).
//
// Parameters are name/value pairs and every value is percent-encoded (a
// value holding "&" or "=" reaches the server as set); a caller holding the
// wire form "a=1&b=2" splits it with paramsFromText(). The Authorization
// value is a secret: never logged. Synchronous calls block the calling thread;
// asynchronous results arrive on the main run loop.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "kit/net/Http.h"
#include "messaging/transport/KChatError.h"

namespace messaging::transport {

inline constexpr const char* kMultipartBoundary = "0xKhTmLbOuNdArY";
inline constexpr const char* kDefaultFilePart = "pic";
inline constexpr const char* kUploadFileName = "fake";
// A time-out of 0 means this.
inline constexpr double kDefaultHttpTimeoutSeconds = 10;
// The error a timed-out short request reports, and its domain.
inline constexpr int kShortRequestTimeoutCode = 504;
inline constexpr const char* kShortRequestTimeoutDomain = "Short Request timeout";

namespace KWHttpRequest {

// "a=1&b=x=y" -> {a: 1, b: "x=y"}: fields split at "&", each at its first "=".
kit::net::Fields paramsFromText(const std::string& text);

struct FilePart {
  std::string name;  // empty: "pic"
  std::string data;
};

// The request: GET puts the parameters in the query; POST sends them as a form,
// or as multipart fields before the file part when a file is given.
kit::net::HttpRequest createRequest(const std::string& url, const std::string& method,
                                    const kit::net::Fields& params, const std::optional<FilePart>& file,
                                    const kit::net::Headers& customHeader);

struct SyncResult {
  std::optional<std::string> body;  // none on a transport failure
  std::string error;                // the failure's description
};
// Blocks until the reply or the time-out; the HTTP status is not examined.
SyncResult sendPrepared(kit::net::HttpRequest request, double timeoutSeconds);
SyncResult sendRequestWithMethod(const std::string& method, const std::string& url, const kit::net::Fields& params,
                                 const kit::net::Headers& customHeader, double timeoutSeconds);
// The same on the API base URL followed by `uri`.
SyncResult sendRequestWithMethodUri(const std::string& method, const std::string& uri,
                                    const kit::net::Fields& params, const kit::net::Headers& customHeader,
                                    double timeoutSeconds);

// Asynchronous: exactly one of the completion's reply and error is meaningful;
// a time-out reports error 21 "Request timeout". Progress fractions are
// reported at 1.0 and when they grow by more than 0.1.
using Completion = std::function<void(const std::optional<std::string>& body, const std::optional<KChatError>& error)>;
void sendAsyncRequestWithMethod(const std::string& method, const std::string& url, const kit::net::Fields& params,
                                const std::optional<FilePart>& file, const kit::net::Headers& customHeader,
                                double timeoutSeconds, Completion completion);

// The progress rule: whether `fraction` is reported after `last`.
bool shouldReportProgress(float last, float fraction);

KChatError httpRequestError();

}  // namespace KWHttpRequest
}  // namespace messaging::transport
