#pragma once
// KWHttpRequest: the messaging client's HTTP side channel (the token and host
// list, the group, user, history and push services, the facade's short
// requests, the chat-room and unread-number calls). It builds requests with
// the client's standard headers and an optional multipart upload, sends them
// synchronously, or asynchronously in three variants (to the facade, to a
// receiver, to callbacks), watches each asynchronous one with a one-shot
// timer on the main run loop (the installed clock), reports upload progress
// as the body goes out, and counts the traffic for the analytics.
//
// Parameters are name/value pairs holding each value as the caller means it,
// unencoded; the side channel percent-encodes every value once, here, when it
// builds the request (a form body or a query), and writes multipart values
// raw. A value holding "&", "=" or "%" therefore reaches the server exactly as
// given: text that is already encoded is sent as that text, never decoded or
// encoded twice, and no value can add or change a field. A caller holding the
// wire form "a=1&b=2" splits it with paramsFromText(), which takes each value
// as written.
//
// The Authorization value is a secret: never logged. Synchronous calls block
// the calling thread. Asynchronous requests run on HttpRequestQueue (five at
// once at most); their work, results, progress and timers run on the main
// run loop, so every callback arrives there, exactly once per request.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/net/Http.h"
#include "messaging/transport/KChatError.h"

namespace messaging::transport {

inline constexpr const char* kMultipartBoundary = "0xKhTmLbOuNdArY";
inline constexpr const char* kDefaultFilePart = "pic";
inline constexpr const char* kUploadFileName = "fake";
// A time-out of 0 or less, NaN or an infinity means this; a value past ten
// years means ten years, no practical limit (transport/Timeouts.h).
inline constexpr double kDefaultHttpTimeoutSeconds = 10;
// The error a timed-out short request reports to the facade, and its domain.
inline constexpr int kShortRequestTimeoutCode = 504;
inline constexpr const char* kShortRequestTimeoutDomain = "Short Request timeout";
// The domain of a transport failure (its text is the transport's own).
inline constexpr const char* kHttpTransportDomain = "HttpTransport";
// Upload progress is reported at 1.0 and whenever it grew by more than this.
inline constexpr float kProgressReportStep = 0.1f;

// The receiver protocol of the asynchronous requests: a receiver fills the
// slots it answers. Replies and failures reach it only when it answers both
// receiveAsyncResponse and receiveAsyncError; a time-out when it answers
// receiveAsyncTimeout; progress when it answers receiveAsyncProgress.
// Requests hold a receiver weakly: one that has gone hears nothing.
class HttpRequestDelegate {
 public:
  virtual ~HttpRequestDelegate() = default;
  std::function<void(const std::string& data, int64_t callbackId)> receiveAsyncResponse;
  std::function<void(const KChatError& error, int64_t callbackId)> receiveAsyncError;
  std::function<void(int64_t callbackId)> receiveAsyncTimeout;
  std::function<void(float progress, int64_t callbackId)> receiveAsyncProgress;
};

// The facade as the receiver of its short requests: it passes each result to
// its delegate's short-request callbacks, when the delegate answers them.
// Requests hold the facade weakly.
class KWShortRequestInstance {
 public:
  virtual ~KWShortRequestInstance() = default;
  // The reply bytes (none on a failure); the facade hands its delegate them
  // as UTF-8 text, or none when they are not UTF-8.
  virtual void onShortResponse(const std::optional<std::string>& data, int64_t callbackId,
                               const std::optional<KChatError>& error) = 0;
  virtual void onShortProgress(float progress, int64_t callbackId) = 0;
  virtual void onShortTimeout(int64_t callbackId, const KChatError& error) = 0;
};

// The receiver of one asynchronous request's transfer (main run loop only):
// keeps the response head and the body as they arrive, hands the outcome to
// its finish callback once, and the upload fraction to its progress callback
// at 1.0 and whenever it grew by more than a tenth since the last report.
class ProgressDelegate {
 public:
  using FinishBlock = std::function<void(const std::optional<kit::net::HttpResponse>& response,
                                         const std::string& data, const std::optional<KChatError>& error)>;
  using ProgressBlock = std::function<void(float progress)>;

  ProgressDelegate(FinishBlock finishBlock, ProgressBlock progressBlock);

  float uploadProgress = 0;                             // the last fraction reported
  std::optional<kit::net::HttpResponse> httpResponse;  // the response head once received
  std::string receivedData;                             // the body as received
  std::optional<KChatError> error;                      // the transport failure, if any
  FinishBlock finishBlock;
  ProgressBlock progressBlock;  // may be empty
  bool isRequestFinished() const { return isRequestFinished_; }

  // The connection's reports, in the order a transfer makes them.
  void didReceiveResponse(kit::net::HttpResponse response);
  void didReceiveData(std::string_view data);
  void connectionDidFinishLoading();
  void didFailWithError(KChatError failure);
  void didSendBodyData(uint64_t bytesWritten, uint64_t totalBytesWritten, uint64_t totalBytesExpectedToWrite);
  // The request's timer fired first: the finish callback gets the HTTP
  // request error (21, "Request timeout"); isRequestFinished is not changed.
  void timeout();

 private:
  bool isRequestFinished_ = false;
};

// One asynchronous transfer (the "connection" of a request): waits for a slot
// on HttpRequestQueue, runs through kit/net and reports to its
// ProgressDelegate; cancel() stops it where it stands, after which it
// reports nothing. Main run loop only.
class KWAsyncConnection;

// What a request's one-shot timer holds, by variant: the facade variant fills
// instance, the receiver variant callbackDelegate, the callbacks variant
// customUserinfo and block.
struct KWAsyncTimerInfo {
  std::shared_ptr<KWAsyncConnection> connection;
  std::shared_ptr<ProgressDelegate> delegate;
  int64_t callbackId = 0;
  std::weak_ptr<KWShortRequestInstance> instance;
  std::weak_ptr<HttpRequestDelegate> callbackDelegate;
  kit::Value customUserinfo;
  bool block = false;
};

namespace KWHttpRequest {

// "a=1&b=x=y" -> {a: 1, b: "x=y"}: fields split at "&", each at its first "=";
// values are taken as written (see the header comment).
kit::net::Fields paramsFromText(const std::string& text);

struct FilePart {
  std::string name;  // empty: "pic"
  std::string data;
};

// The request: GET puts the parameters in the query; POST sends them as a form,
// or as multipart fields before the file part when a file is given; any other
// method gets no URL, so sending it fails.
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

// ---- Asynchronous requests. Each returns at once; its work starts on the
// main run loop behind what is queued there. A time-out of 0 means 10 s. An
// HTTP error status is a reply like any other.

// To the facade: `request` is a URL when it starts with "http" (any letter
// case), else a path after the API base URL. Results go to the facade's
// delegate: onShortResponse once (reply text, or the failure), or on
// time-out onShortTimeout with error 504 of "Short Request timeout".
void sendAsyncRequestWithMethod_instance(const std::string& method, const std::string& request,
                                         const kit::net::Fields& params, const std::optional<FilePart>& file,
                                         const kit::net::Headers& customHeader, int64_t callbackId, double timeout,
                                         std::weak_ptr<KWShortRequestInstance> instance);

// To a receiver: reply bytes, failure, time-out and progress as the
// receiver protocol says.
void sendAsyncRequestWithMethod_delegate(const std::string& method, const std::string& url,
                                         const kit::net::Fields& params, const std::optional<FilePart>& file,
                                         const kit::net::Headers& customHeader, int64_t callbackId, double timeout,
                                         std::weak_ptr<HttpRequestDelegate> delegate);

// To callbacks: the completion once, with the response head (when one came),
// the reply bytes and the error (a transport failure, or the HTTP request
// error 21 on time-out); the progress callback, when given, with fractions.
using CompletionHandler = ProgressDelegate::FinishBlock;
using ProgressHandler = ProgressDelegate::ProgressBlock;
void sendAsyncRequestWithMethod_completionHandler(const std::string& method, const std::string& url,
                                                  const kit::net::Fields& params, const std::optional<FilePart>& file,
                                                  const kit::net::Headers& customHeader, kit::Value customUserinfo,
                                                  int64_t callbackId, double timeout, CompletionHandler completion,
                                                  ProgressHandler progress);

// The timers' handlers: the facade variant's and the other two's. A request
// that has finished is left alone.
void requestTimer(const KWAsyncTimerInfo& info);
void asyncRequestTimer(const KWAsyncTimerInfo& info);

// The progress rule: whether `fraction` is reported after `last`.
bool shouldReportProgress(float last, float fraction);

KChatError httpRequestError();

}  // namespace KWHttpRequest
}  // namespace messaging::transport
