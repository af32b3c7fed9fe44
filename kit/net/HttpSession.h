#pragma once
// HttpSession: asynchronous HTTP requests whose completions run on the main
// queue.
//
// A session is a small set of defaults (base URL, time-out, extra headers,
// status validation, where completions go); the transfers themselves run on one
// process-wide worker thread that drives libcurl, in real time. A session may be
// destroyed while its requests are in flight: they still complete and call back.
// Completions run on the main run loop (kit::RunLoop::main()) unless the session
// is given another place; every request calls its completion exactly once,
// unless the process ends first. Cancellation is offered; a cancelled request
// completes with ErrorCode::Cancelled. Replies in gzip or deflate are decoded;
// a body that passes the request's maxBodySize as decoded fails the request
// with ErrorCode::BadReply as soon as it does, its bytes not kept.
// The methods may be called from any thread.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "kit/net/Http.h"

namespace kit::net {

struct SessionConfig {
  // Relative URLs resolve against it ("api_v6/" + "user_api.php"); an absolute
  // URL ignores it.
  std::string baseUrl{};
  std::chrono::milliseconds timeout = kDefaultTimeout;
  Headers headers{};            // sent with every request
  bool validateStatus = true;   // a status outside 200-299 is an error
  // Runs a completion; the default posts it to kit::RunLoop::main().
  std::function<void(std::function<void()>)> deliver{};
  // Last, so that positional initialisers written before it keep their meaning.
  size_t maxBodySize = kDefaultMaxBodySize;  // HttpRequest::maxBodySize of its requests
};

class HttpSession {
 public:
  explicit HttpSession(SessionConfig config = {});

  const SessionConfig& config() const { return config_; }
  // The absolute URL for a URL given to this session.
  std::string resolve(const std::string& url) const;

  // POST of the fields as application/x-www-form-urlencoded (UTF-8).
  RequestId postForm(const std::string& url, const Fields& fields, Completion completion) const;
  // GET with the fields as the query.
  RequestId get(const std::string& url, const Fields& query, Completion completion) const;
  // POST of a multipart/form-data body made of the parts, in order.
  RequestId postMultipart(const std::string& url, std::vector<MultipartPart> parts,
                          Completion completion) const;
  // POST of a JSON text with "Content-Type: application/json" and extra headers.
  RequestId postJson(const std::string& url, std::string json, const Headers& headers,
                     Completion completion) const;
  // Any request; the URL is resolved and the session's headers go first.
  RequestId send(HttpRequest request, Completion completion) const;

  // Cancels a request that has not completed; its completion receives
  // ErrorCode::Cancelled. False when the request had already completed.
  static bool cancel(RequestId id);

  // Requests of every session whose completion has not run yet (where it is
  // delivered: the main run loop or the session's place): with none
  // outstanding, every reply so far has been seen.
  static size_t outstanding();

  // A GET that blocks the calling thread until the reply or the time-out, and
  // returns the result directly (no main-queue hop).
  HttpResult getSync(const std::string& url, const Fields& query,
                     std::chrono::milliseconds timeout) const;

  // The cookie store the asynchronous requests of every session share (one
  // per process, as the phone keeps one per application), in memory only. An
  // application that keeps a sign-in across launches files what cookies()
  // gives and hands it back to addCookies() at the next launch: one cookie a
  // line in the Netscape cookie-file form, session cookies included (a
  // "#HttpOnly_" prefix marks an HTTP-only one). A line that is not one
  // cookie is ignored. clearCookies() empties the store. Any thread.
  static std::vector<std::string> cookies();
  static void addCookies(const std::vector<std::string>& lines);
  static void clearCookies();

 private:
  HttpRequest prepare(Method method, const std::string& url) const;
  RequestId start(HttpRequest request, Completion completion) const;
  SessionConfig config_;
};

}  // namespace kit::net
