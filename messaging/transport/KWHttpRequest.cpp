/*
 * Builds HTTP requests and sends them either blocking the caller or asynchronously, counting the
 * traffic of both directions. A blocking call sends directly and sleeps on a condition variable
 * until the transfer thread hands over the result. An asynchronous call is set up on the main run
 * loop, where it gets a receiver, a connection that waits for a slot on the shared queue, and a
 * timer that starts at once. Completion and timer compete: a completion cancels the timer, and the
 * timer cancels the connection, which then ignores a late completion. Each asynchronous variant
 * differs in whom its finish block and timer handler call.
 */
#include "messaging/transport/KWHttpRequest.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "messaging/transport/HttpRequestQueue.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/Timeouts.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::transport {

// ---- ProgressDelegate

ProgressDelegate::ProgressDelegate(FinishBlock finish, ProgressBlock progress)
    : finishBlock(std::move(finish)), progressBlock(std::move(progress)) {}

void ProgressDelegate::didReceiveResponse(kit::net::HttpResponse response) { httpResponse = std::move(response); }

void ProgressDelegate::didReceiveData(std::string_view data) { receivedData.append(data); }

// The finished flag goes up before the block runs, so a timer handler that looks at it from then
// on returns without reporting a time-out.
void ProgressDelegate::connectionDidFinishLoading() {
  isRequestFinished_ = true;
  if (finishBlock) finishBlock(httpResponse, receivedData, error);
}

void ProgressDelegate::didFailWithError(KChatError failure) {
  error = std::move(failure);
  isRequestFinished_ = true;
  if (finishBlock) finishBlock(httpResponse, receivedData, error);
}

// The fraction is cumulative: 50 of 200 bytes gives 0.25. An unknown total of 0 is dropped before
// the division. `uploadProgress` moves only when a fraction is reported, so small steps add up
// until together they pass the reporting threshold.
void ProgressDelegate::didSendBodyData(uint64_t, uint64_t totalBytesWritten, uint64_t totalBytesExpectedToWrite) {
  if (!progressBlock || totalBytesExpectedToWrite == 0) return;
  const float fraction = static_cast<float>(totalBytesWritten) / static_cast<float>(totalBytesExpectedToWrite);
  if (!KWHttpRequest::shouldReportProgress(uploadProgress, fraction)) return;
  uploadProgress = fraction;
  progressBlock(fraction);
}

// Runs the finish block with the fixed time-out error as an argument, leaving `error` itself
// untouched. The connection hands over response and body only on completion, so after a time-out
// the block normally sees no response and empty data.
void ProgressDelegate::timeout() {
  if (finishBlock) finishBlock(httpResponse, receivedData, KWHttpRequest::httpRequestError());
}

// ---- KWAsyncConnection

class KWAsyncConnection : public std::enable_shared_from_this<KWAsyncConnection> {
 public:
  KWAsyncConnection(kit::net::HttpRequest request, std::shared_ptr<ProgressDelegate> delegate)
      : request_(std::move(request)), delegate_(std::move(delegate)) {}

  // Waits for a slot on the shared queue, then sends.
  void start() {
    // The queue is kept in a member so that a later cancel() goes to the very queue that issued
    // `operation_`.
    queue_ = HttpRequestQueue::sharedInstance();
    // The queued operation holds a strong reference, which keeps the connection alive while it
    // waits. shared_from_this() needs an owning shared_ptr, so a connection must be made with
    // make_shared, as startAsync does.
    operation_ = queue_->addOperation([self = shared_from_this()](std::function<void()> finished) {
      // A slot may free on another thread: the transfer starts on the main run loop.
      kit::RunLoop::main().post([self, finished = std::move(finished)]() mutable { self->run(std::move(finished)); });
    });
  }

  // The timer's cancel: nothing more is reported, and the slot is freed.
  void cancel() {
    // An ended or already cancelled connection is left alone, so its slot is not given back twice.
    if (state_ == State::Ended || state_ == State::Cancelled) return;
    // The state changes before the transfer is cancelled, so a completion set off by that
    // cancellation finds Cancelled and reports nothing.
    const State was = std::exchange(state_, State::Cancelled);
    // While waiting, `finished_` is still empty and calling it would throw. If the slot was
    // granted meanwhile and run() is already posted, run() sees the Cancelled state and gives the
    // slot back itself.
    if (was == State::Waiting) {
      queue_->cancelWaiting(operation_);
      return;
    }
    kit::net::HttpSession::cancel(transfer_);
    finished_();
  }

  // Called right after start() in the same main run loop task. The transfer is started by a task
  // posted to that loop, so the id is in place before completed() needs it.
  void setTimer(kit::TimerId timer) { timer_ = timer; }

 private:
  // Goes from Waiting to Sending to Ended; Cancelled can be entered from Waiting or Sending. Ended
  // and Cancelled are final.
  enum class State { Waiting, Sending, Ended, Cancelled };

  void run(std::function<void()> finished) {
    if (state_ != State::Waiting) return finished();  // cancelled while its start was on its way
    state_ = State::Sending;
    finished_ = std::move(finished);
    // The callback is stored inside `request_`, a member of this object, so a strong reference
    // here would make the connection own itself. Progress that arrives after the end or a cancel
    // is dropped.
    request_.uploadProgress = [weak = weak_from_this()](uint64_t written, uint64_t total) {
      auto self = weak.lock();
      if (!self || self->state_ != State::Sending) return;
      // `written` is a running total, so the step is the difference from the last report: totals
      // of 300 and then 700 give steps of 300 and 400.
      const uint64_t step = written - self->sentSoFar_;
      self->sentSoFar_ = written;
      self->delegate_->didSendBodyData(step, written, total);
    };
    kit::net::SessionConfig config;
    config.validateStatus = false;  // an error status is a reply like any other
    // The completion's strong reference keeps the connection alive during the transfer. `request_`
    // is moved out here, so it can be sent once; the Waiting check above guarantees that.
    transfer_ = kit::net::HttpSession(config).send(std::move(request_), [self = shared_from_this()](
                                                                            const kit::net::HttpResult& r) {
      self->completed(r);
    });
  }

  void completed(const kit::net::HttpResult& r) {
    if (state_ != State::Sending) return;  // cancelled: its completion says nothing
    state_ = State::Ended;
    // The timer goes first, before the receiver's code runs.
    kit::RunLoop::main().cancel(timer_);
    // Status 0 means no response came. The delegate's response then stays empty, and the traffic
    // kind is judged from the URL alone.
    if (r.response.status != 0) delegate_->didReceiveResponse(r.response);
    // The body is handed over before the outcome because both outcome calls pass the collected
    // data to the finish block.
    delegate_->didReceiveData(r.response.body);
    if (r.error)
      delegate_->didFailWithError(KChatError{kHttpTransportDomain, static_cast<int>(r.error->code), "", r.error->message});
    else
      delegate_->connectionDidFinishLoading();
    // The slot is freed last, after the finish block has returned.
    finished_();
  }

  kit::net::HttpRequest request_;
  std::shared_ptr<ProgressDelegate> delegate_;
  std::shared_ptr<HttpRequestQueue> queue_;  // the queue it runs on, held past a purge
  HttpRequestQueue::OperationId operation_ = 0;
  kit::net::RequestId transfer_ = 0;
  kit::TimerId timer_ = 0;
  std::function<void()> finished_;  // frees the queue slot
  uint64_t sentSoFar_ = 0;
  State state_ = State::Waiting;
};

}  // namespace messaging::transport

namespace messaging::transport::KWHttpRequest {

namespace {
// How far behind the request's timer a transfer's own time limit stays.
constexpr std::chrono::seconds kTransferTimeoutMargin{60};

// The request's time-out: the default for 0 or less, NaN or an infinity, ten
// years at most.
std::chrono::milliseconds timeoutOf(double seconds) {
  return timeoutMillis(timeoutOr(seconds, kDefaultHttpTimeoutSeconds));
}

// What each direction of an exchange counts as (see TrafficKind).
TrafficKind requestKind(const std::string& url, const std::optional<FilePart>& file) {
  if (file && looksLikePicture(file->data)) return TrafficKind::Image;
  return CoreHelper::isServiceUrl(url) ? TrafficKind::Api : TrafficKind::ThirdParty;
}
// A reply is judged by its declared media type, so "image/png" counts as a picture, whereas a
// request is judged by the bytes of its file. Otherwise the URL decides.
TrafficKind replyKind(const std::string& url, const std::optional<kit::net::HttpResponse>& response) {
  if (response && response->mediaType().rfind("image/", 0) == 0) return TrafficKind::Image;
  return CoreHelper::isServiceUrl(url) ? TrafficKind::Api : TrafficKind::ThirdParty;
}

// Each field ends with the boundary line that opens the next part, so the file part needs no
// opener of its own. One field a=1 gives: boundary, field header, blank line, 1, boundary, file
// headers, blank line, data, and the closing boundary with its two extra dashes.
std::string multipartBody(const kit::net::Fields& params, const FilePart& file) {
  const std::string boundary = kMultipartBoundary;
  std::string body = "--" + boundary + "\r\n";
  for (const auto& [name, value] : params)
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"" + (file.name.empty() ? std::string(kDefaultFilePart) : file.name) +
          "\"; filename=\"" + kUploadFileName + "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += file.data;
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}
}  // namespace

KChatError httpRequestError() { return {kKChatErrorDomain, KChatErrorHttpRequest, "HttpRequestError", "Request timeout"}; }

// Splits "a=1&&b=x=y&c" into (a, 1), (b, x=y) and (c, empty): empty fields are skipped, and a
// field without "=" gets an empty value. Nothing is percent-decoded here.
kit::net::Fields paramsFromText(const std::string& text) {
  kit::net::Fields out;
  size_t start = 0;
  // `start` may equal the size, after a trailing "&" or for an empty text; that pass finds an
  // empty field and adds nothing. The last field sets `start` to size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    if (!field.empty()) {
      const size_t eq = field.find('=');  // the first "=": the value keeps any later ones
      out.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
    }
    start = end + 1;
  }
  return out;
}

kit::net::HttpRequest createRequest(const std::string& url, const std::string& method,
                                    const kit::net::Fields& params, const std::optional<FilePart>& file,
                                    const kit::net::Headers& customHeader) {
  kit::net::HttpRequest r;
  r.validateStatus = false;  // an error status is a reply like any other
  if (method == "GET") {
    r.method = kit::net::Method::Get;
    r.url = kit::net::appendQuery(url, params);
  } else if (method == "POST") {
    r.method = kit::net::Method::Post;
    r.url = url;
  }
  // One copy of the fields is used, so the token and the client id come from the same reading of
  // the configuration.
  const auto config = KWCoreManager::sharedInstance()->fields();
  if (config.token) r.headers.emplace_back("Authorization", *config.token);
  r.headers.emplace_back("Accept-Encoding", "gzip,deflate");
  r.headers.emplace_back("X-KVersion", CoreHelper::headerXKversion());
  if (config.clientId) r.headers.emplace_back("X-Client-ID", *config.clientId);
  // Custom headers are appended and do not replace the ones above: a repeated name appears twice
  // in the list.
  for (const auto& h : customHeader) r.headers.push_back(h);
  if (method != "GET") {
    if (file) {
      r.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kMultipartBoundary);
      r.body = multipartBody(params, *file);
    } else {
      if (!params.empty()) r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
      r.body = kit::net::formEncode(params);
    }
  }
  return r;
}

SyncResult sendRequestWithMethod(const std::string& method, const std::string& url, const kit::net::Fields& params,
                                 const kit::net::Headers& customHeader, double timeoutSeconds) {
  return sendPrepared(createRequest(url, method, params, std::nullopt, customHeader), timeoutSeconds);
}

SyncResult sendPrepared(kit::net::HttpRequest request, double timeoutSeconds) {
  request.timeout = timeoutOf(timeoutSeconds);
  // The size and the URL are taken now because the request is moved into the transfer below, while
  // both are needed once the reply is in.
  const uint64_t sent = requestBytes(request);
  const std::string url = request.url;
  const TrafficKind kind = requestKind(url, std::nullopt);
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    std::optional<kit::net::HttpResult> result;
  };
  // Shared with the completion, because this function may give up and return while the transfer is
  // still running; a late result then still finds a live mutex and condition variable.
  auto wait = std::make_shared<Wait>();
  kit::net::SessionConfig config;
  config.validateStatus = false;
  // Completions run on the transfer thread: the caller blocks here, maybe on the main loop.
  config.deliver = [](std::function<void()> fn) { fn(); };
  kit::net::HttpSession(config).send(std::move(request), [wait](const kit::net::HttpResult& r) {
    std::lock_guard lock(wait->m);
    wait->result = r;
    wait->cv.notify_all();
  });
  // The predicate also covers a completion that came before this wait began. With a time-out of 30
  // s the caller blocks for 35 s at most.
  std::unique_lock lock(wait->m);
  // The transfer ends by its own time-out; the extra margin only bounds a stuck worker.
  if (!wait->cv.wait_for(lock, timeoutOf(timeoutSeconds) + std::chrono::seconds(5), [&] { return wait->result.has_value(); }))
    return {std::nullopt, "Request timeout"};
  // Only a transfer error ends here. A status such as 404 counts as a reply, and its body is
  // returned with an empty error text.
  if (wait->result->error) return {std::nullopt, wait->result->error->message};
  // Counted only when a reply came back.
  recordHttpBytes(kind, true, sent);
  recordHttpBytes(replyKind(url, wait->result->response), false, wait->result->response.body.size());
  return {wait->result->response.body, ""};
}

SyncResult sendRequestWithMethodUri(const std::string& method, const std::string& uri,
                                    const kit::net::Fields& params, const kit::net::Headers& customHeader,
                                    double timeoutSeconds) {
  // The two parts are joined as they are, with no slash added between them.
  return sendRequestWithMethod(method, CoreHelper::apiUrl() + uri, params, customHeader, timeoutSeconds);
}

// ---- Asynchronous requests

namespace {

// Starts the request on the main run loop: counts it, makes its progress
// receiver, queues its transfer and arms its timer. `finish` and `progress`
// are the variant's reports; the finish block counts the reply first.
void startAsync(kit::net::HttpRequest request, TrafficKind kind, double timeoutSeconds,
                ProgressDelegate::FinishBlock finish, ProgressDelegate::ProgressBlock progress, KWAsyncTimerInfo info,
                void (*timerHandler)(const KWAsyncTimerInfo&)) {
  // The transfer's own limit stays well behind the timer, which decides.
  request.timeout = timeoutOf(timeoutSeconds) + kTransferTimeoutMargin;
  kit::RunLoop::main().post([request = std::move(request), kind, timeoutSeconds, finish = std::move(finish),
                             progress = std::move(progress), info = std::move(info), timerHandler]() mutable {
    // Counted when the request is queued, so one that times out while waiting for a slot is
    // counted too. The blocking path counts only after a reply.
    recordHttpBytes(kind, true, requestBytes(request));
    info.delegate = std::make_shared<ProgressDelegate>(
        [finish, url = request.url](const std::optional<kit::net::HttpResponse>& response, const std::string& data,
                                    const std::optional<KChatError>& error) {
          recordHttpBytes(replyKind(url, response), false, data.size());
          finish(response, data, error);
        },
        std::move(progress));
    info.connection = std::make_shared<KWAsyncConnection>(std::move(request), info.delegate);
    info.connection->start();
    // The timer runs from now, so waiting for a slot uses up the time-out: at 30 s, a request
    // still queued is cancelled unsent, while a running transfer's own limit would be 90 s. The
    // copied `info` keeps delegate and connection alive until the timer fires or is cancelled.
    info.connection->setTimer(kit::RunLoop::main().postAfter(
        timeoutOf(timeoutSeconds), [info, timerHandler] { timerHandler(info); }));
  });
}

std::string absoluteUrl(const std::string& request) {
  // The lower-case copy serves the prefix test alone; the request keeps its own case in the
  // result.
  std::string lower = request;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.rfind("http", 0) == 0 ? request : CoreHelper::apiUrl() + request;
}

}  // namespace

// Of the three variants, this one accepts a path relative to the API URL; the other two use their
// URL as given. The facade is held weakly, so once it is gone, replies, progress and time-outs are
// dropped.
void sendAsyncRequestWithMethod_instance(const std::string& method, const std::string& request,
                                         const kit::net::Fields& params, const std::optional<FilePart>& file,
                                         const kit::net::Headers& customHeader, int64_t callbackId, double timeout,
                                         std::weak_ptr<KWShortRequestInstance> instance) {
  KWAsyncTimerInfo info;
  info.callbackId = callbackId;
  info.instance = instance;
  const std::string url = absoluteUrl(request);
  startAsync(
      createRequest(url, method, params, file, customHeader), requestKind(url, file), timeout,
      [instance, callbackId](const std::optional<kit::net::HttpResponse>&, const std::string& data,
                             const std::optional<KChatError>& error) {
        auto facade = instance.lock();
        if (!facade) return;
        if (error) return facade->onShortResponse(std::nullopt, callbackId, error);
        facade->onShortResponse(data, callbackId, std::nullopt);
      },
      [instance, callbackId](float fraction) {
        if (auto facade = instance.lock()) facade->onShortProgress(fraction, callbackId);
      },
      std::move(info), requestTimer);
}

void sendAsyncRequestWithMethod_delegate(const std::string& method, const std::string& url,
                                         const kit::net::Fields& params, const std::optional<FilePart>& file,
                                         const kit::net::Headers& customHeader, int64_t callbackId, double timeout,
                                         std::weak_ptr<HttpRequestDelegate> delegate) {
  KWAsyncTimerInfo info;
  info.callbackId = callbackId;
  info.callbackDelegate = delegate;
  startAsync(
      createRequest(url, method, params, file, customHeader), requestKind(url, file), timeout,
      [delegate, callbackId](const std::optional<kit::net::HttpResponse>&, const std::string& data,
                             const std::optional<KChatError>& error) {
        auto receiver = delegate.lock();
        // Replies and failures only to a receiver that answers both.
        if (!receiver || !receiver->receiveAsyncResponse || !receiver->receiveAsyncError) return;
        if (error) return receiver->receiveAsyncError(*error, callbackId);
        receiver->receiveAsyncResponse(data, callbackId);
      },
      [delegate, callbackId](float fraction) {
        if (auto receiver = delegate.lock(); receiver && receiver->receiveAsyncProgress)
          receiver->receiveAsyncProgress(fraction, callbackId);
      },
      std::move(info), asyncRequestTimer);
}

void sendAsyncRequestWithMethod_completionHandler(const std::string& method, const std::string& url,
                                                  const kit::net::Fields& params, const std::optional<FilePart>& file,
                                                  const kit::net::Headers& customHeader, kit::Value customUserinfo,
                                                  int64_t callbackId, double timeout, CompletionHandler completion,
                                                  ProgressHandler progress) {
  KWAsyncTimerInfo info;
  info.callbackId = callbackId;
  info.customUserinfo = std::move(customUserinfo);
  // This variant has no receiver object for the timer to call, so the flag makes asyncRequestTimer
  // report through the finish block.
  info.block = true;
  startAsync(createRequest(url, method, params, file, customHeader), requestKind(url, file), timeout,
             std::move(completion), std::move(progress), std::move(info), asyncRequestTimer);
}

// Cancelling first silences the connection, so the time-out is the one outcome the facade hears. A
// request that finished before the timer ran is left alone.
void requestTimer(const KWAsyncTimerInfo& info) {
  if (!info.delegate || info.delegate->isRequestFinished()) return;
  if (info.connection) info.connection->cancel();
  if (auto facade = info.instance.lock())
    facade->onShortTimeout(info.callbackId, KChatError{kShortRequestTimeoutDomain, kShortRequestTimeoutCode, "", ""});
}

// Serves two variants: with a delegate, `block` is false and the receiver is told; with a
// completion handler, the weak delegate is empty and the finish block is run with the time-out
// error.
void asyncRequestTimer(const KWAsyncTimerInfo& info) {
  if (!info.delegate || info.delegate->isRequestFinished()) return;
  if (info.connection) info.connection->cancel();
  if (auto receiver = info.callbackDelegate.lock(); receiver && receiver->receiveAsyncTimeout)
    receiver->receiveAsyncTimeout(info.callbackId);
  if (info.block) info.delegate->timeout();
}

// `last` is the last reported fraction, not the last seen. Exactly 1.0 passes however small the
// final step, and a fraction below `last` is held back.
bool shouldReportProgress(float last, float fraction) {
  return fraction == 1.0f || fraction - last > kProgressReportStep;
}

}  // namespace messaging::transport::KWHttpRequest
