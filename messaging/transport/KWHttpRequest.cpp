#include "messaging/transport/KWHttpRequest.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/TrafficCounter.h"

namespace messaging::transport::KWHttpRequest {

namespace {
constexpr float kProgressStep = 0.1f;

std::chrono::milliseconds timeoutOf(double seconds) {
  return std::chrono::milliseconds(static_cast<int64_t>((seconds > 0 ? seconds : kDefaultHttpTimeoutSeconds) * 1000));
}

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

kit::net::Fields paramsFromText(const std::string& text) {
  kit::net::Fields out;
  size_t start = 0;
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
  const auto config = KWCoreManager::sharedInstance()->fields();
  if (config.token) r.headers.emplace_back("Authorization", *config.token);
  r.headers.emplace_back("Accept-Encoding", "gzip,deflate");
  r.headers.emplace_back("X-KVersion", CoreHelper::headerXKversion());
  if (config.clientId) r.headers.emplace_back("X-Client-ID", *config.clientId);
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
  const uint64_t sent = requestBytes(request);
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    std::optional<kit::net::HttpResult> result;
  };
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
  std::unique_lock lock(wait->m);
  // The transfer ends by its own time-out; the extra margin only bounds a stuck worker.
  if (!wait->cv.wait_for(lock, timeoutOf(timeoutSeconds) + std::chrono::seconds(5), [&] { return wait->result.has_value(); }))
    return {std::nullopt, "Request timeout"};
  if (wait->result->error) return {std::nullopt, wait->result->error->message};
  // Counted only when a reply came back.
  if (auto counter = trafficCounter()) {
    counter->recordAPIRequestBytes(sent);
    counter->recordAPIResponseBytes(wait->result->response.body.size());
  }
  return {wait->result->response.body, ""};
}

SyncResult sendRequestWithMethodUri(const std::string& method, const std::string& uri,
                                    const kit::net::Fields& params, const kit::net::Headers& customHeader,
                                    double timeoutSeconds) {
  return sendRequestWithMethod(method, CoreHelper::apiUrl() + uri, params, customHeader, timeoutSeconds);
}

void sendAsyncRequestWithMethod(const std::string& method, const std::string& url, const kit::net::Fields& params,
                                const std::optional<FilePart>& file, const kit::net::Headers& customHeader,
                                double timeoutSeconds, Completion completion) {
  auto request = createRequest(url, method, params, file, customHeader);
  // The one-shot timer decides the time-out on the installed clock.
  request.timeout = timeoutOf(timeoutSeconds) + std::chrono::seconds(60);
  struct State {
    bool finished = false;
    kit::net::RequestId id = 0;
    kit::TimerId timer = 0;
    Completion completion;
  };
  auto state = std::make_shared<State>();
  state->completion = std::move(completion);
  kit::RunLoop::main().post([state, request = std::move(request), timeoutSeconds]() mutable {
    if (auto counter = trafficCounter()) counter->recordAPIRequestBytes(requestBytes(request));
    kit::net::SessionConfig config;
    config.validateStatus = false;
    state->id = kit::net::HttpSession(config).send(std::move(request), [state](const kit::net::HttpResult& r) {
      if (state->finished) return;
      state->finished = true;
      kit::RunLoop::main().cancel(state->timer);
      if (auto counter = trafficCounter()) counter->recordAPIResponseBytes(r.response.body.size());
      if (r.error) {
        state->completion(std::nullopt, KChatError{"HttpTransport", static_cast<int>(r.error->code), "", r.error->message});
      } else {
        state->completion(r.response.body, std::nullopt);
      }
    });
    state->timer = kit::RunLoop::main().postAfter(timeoutOf(timeoutSeconds), [state] {
      if (state->finished) return;
      state->finished = true;
      kit::net::HttpSession::cancel(state->id);
      state->completion(std::nullopt, httpRequestError());
    });
  });
}

bool shouldReportProgress(float last, float fraction) {
  return fraction == 1.0f || fraction - last > kProgressStep;
}

}  // namespace messaging::transport::KWHttpRequest
