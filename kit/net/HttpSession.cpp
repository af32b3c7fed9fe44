#include "kit/net/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"

namespace kit::net {

namespace {

constexpr long kMaxRedirects = 10;
constexpr int kPollMs = 1000;  // the worker also wakes on curl_multi_wakeup

using Deliver = std::function<void(std::function<void()>)>;

// Counts a request as outstanding until the task carrying its completion has
// run (or was dropped unrun), on the thread that runs it. Counting down on the
// worker after the hand-over instead would race a waiter on the main loop: it
// could run the completion, still see the count up, and sleep through the
// count's fall, which wakes nobody.
// The count is trivially destructible with static storage, so a task still
// queued when the process ends may count down safely.
std::atomic<size_t> undeliveredCount{0};

class Undelivered {
 public:
  Undelivered() { ++undeliveredCount; }
  Undelivered(const Undelivered&) = delete;
  Undelivered& operator=(const Undelivered&) = delete;
  ~Undelivered() { --undeliveredCount; }
};

// One request in flight: the curl handle and everything it points into.
struct Transfer {
  RequestId id = 0;
  HttpRequest request;
  Completion completion;
  Deliver deliver;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  curl_mime* mime = nullptr;
  HttpResponse response;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_off_t uploaded = 0;  // the body bytes last reported as sent
  bool bodyTooLarge = false;  // the decoded body passed request.maxBodySize
  std::unique_ptr<Undelivered> counted;  // handed on with the completion

  ~Transfer() {
    if (mime) curl_mime_free(mime);
    if (headerList) curl_slist_free_all(headerList);
    if (easy) curl_easy_cleanup(easy);
  }
};

// Takes decoded body bytes up to the request's bound; past it, answers a
// short count so that curl stops the transfer (and its inflater) at once.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const size_t limit = t->request.maxBodySize > 0 ? t->request.maxBodySize : kDefaultMaxBodySize;
  if (bytes > limit - t->response.body.size()) {
    t->bodyTooLarge = true;
    t->response.body.clear();
    t->response.body.shrink_to_fit();
    return 0;
  }
  t->response.body.append(data, bytes);
  return bytes;
}

std::string trim(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim (100) or redirect reply came before.
    t->response.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

// libcurl's transfer-info callback: reports the body bytes sent when they grew.
int onTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (ulnow <= t->uploaded || ultotal <= 0) return 0;
  t->uploaded = ulnow;
  auto report = [progress = t->request.uploadProgress, sent = static_cast<uint64_t>(ulnow),
                 total = static_cast<uint64_t>(ultotal)] { progress(sent, total); };
  if (t->deliver)
    t->deliver(std::move(report));
  else
    kit::RunLoop::main().post(std::move(report));
  return 0;
}

const char* methodName(Method m) {
  switch (m) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

// Sets up the transfer's easy handle from its request. False when curl refused
// (out of memory); the transfer then fails with ErrorCode::Other.
bool configure(Transfer& t) {
  t.easy = curl_easy_init();
  if (!t.easy) return false;
  CURL* e = t.easy;
  const HttpRequest& r = t.request;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl decodes
  // Every request ends: a time-out of zero or less means the default one.
  const auto timeout = r.timeout.count() > 0 ? r.timeout : kDefaultTimeout;
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  // Loopback peers never go through a proxy from the environment.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");

  // No "Expect: 100-continue" round trip before larger bodies.
  t.headerList = curl_slist_append(t.headerList, "Expect:");
  for (const auto& [name, value] : r.headers)
    t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

  if (!r.parts.empty()) {
    t.mime = curl_mime_init(e);
    for (const auto& p : r.parts) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      curl_mime_name(part, p.name.c_str());
      curl_mime_data(part, p.data.data(), p.data.size());
      if (p.fileName) curl_mime_filename(part, p.fileName->c_str());
      if (p.contentType) curl_mime_type(part, p.contentType->c_str());
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
  } else if (r.method != Method::Get) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  if (r.method == Method::Put || r.method == Method::Delete)
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, methodName(r.method));
  if (r.uploadProgress) {
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  }
  // A request that asks the peer to act goes on a connection of its own: when
  // a kept-alive connection dies under a request, curl sends the request again
  // by itself, and the peer would act twice on one request.
  if (r.method != Method::Get) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  return true;
}

ErrorCode errorCodeOf(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return ErrorCode::BadUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ErrorCode::CannotFindHost;
    case CURLE_COULDNT_CONNECT: return ErrorCode::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return ErrorCode::TimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return ErrorCode::ConnectionLost;
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_TOO_MANY_REDIRECTS: return ErrorCode::BadReply;
    case CURLE_ABORTED_BY_CALLBACK: return ErrorCode::Cancelled;
    default: return ErrorCode::Other;
  }
}

// The result of a finished transfer.
HttpResult finish(Transfer& t, CURLcode code) {
  HttpResult result;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
  t.response.status = static_cast<int>(status);
  if (effective) t.response.url = effective;
  result.response = std::move(t.response);
  if (t.bodyTooLarge) {
    const size_t limit = t.request.maxBodySize > 0 ? t.request.maxBodySize : kDefaultMaxBodySize;
    result.error = HttpError{ErrorCode::BadReply, "reply body larger than " + std::to_string(limit) + " bytes"};
  } else if (code != CURLE_OK) {
    const std::string detail = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
    result.error = HttpError{errorCodeOf(code), detail};
  } else if (t.request.validateStatus && (status < 200 || status > 299)) {
    result.error = HttpError{ErrorCode::HttpStatus, "HTTP status " + std::to_string(status)};
  }
  return result;
}

void deliverResult(const Deliver& deliver, Completion completion, HttpResult result,
                   std::unique_ptr<Undelivered> counted) {
  if (!completion) return;
  auto task = [c = std::move(completion), r = std::move(result), done = std::shared_ptr<Undelivered>(std::move(counted))] {
    c(r);
  };
  if (deliver) deliver(std::move(task));
  else kit::RunLoop::main().post(std::move(task));
}

// The process-wide worker that drives every asynchronous transfer through one
// curl multi handle. Created on first use; lives until the process ends
// (transfers still running then are dropped without callbacks).
class Engine {
 public:
  static Engine& shared() {
    static Engine engine;
    return engine;
  }

  RequestId start(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mutex_);
      t->id = nextId_++;
      live_[t->id] = t;
      t->counted = std::make_unique<Undelivered>();
      incoming_.push_back(t);
    }
    curl_multi_wakeup(multi_);
    return t->id;
  }

  size_t undelivered() const { return undeliveredCount; }

  bool cancel(RequestId id) {
    std::shared_ptr<Transfer> t;
    {
      std::lock_guard lock(mutex_);
      auto it = live_.find(id);
      if (it == live_.end()) return false;
      t = std::move(it->second);
      live_.erase(it);
      cancelled_.push_back(id);
    }
    curl_multi_wakeup(multi_);
    HttpResult result;
    result.error = HttpError{ErrorCode::Cancelled, "cancelled"};
    deliverResult(t->deliver, std::move(t->completion), std::move(result),
                  std::move(t->counted));
    return true;
  }

 private:
  Engine() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // One cookie store for every session, as the phone's URL loading keeps
    // one per application: a server's session cookie comes back with the
    // requests that follow. The worker's transfers use it, and the calls that
    // read or fill it (cookies(), addCookies()) from any thread, under its
    // locks.
    cookies_ = curl_share_init();
    if (cookies_) {
      curl_share_setopt(cookies_, CURLSHOPT_LOCKFUNC, &Engine::lockShare);
      curl_share_setopt(cookies_, CURLSHOPT_UNLOCKFUNC, &Engine::unlockShare);
      curl_share_setopt(cookies_, CURLSHOPT_USERDATA, this);
      curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    worker_ = std::thread([this] { run(); });
  }
  ~Engine() {
    stopping_ = true;
    curl_multi_wakeup(multi_);
    if (worker_.joinable()) worker_.join();
    for (auto& [id, t] : running_) curl_multi_remove_handle(multi_, t->easy);
    running_.clear();
    curl_multi_cleanup(multi_);
    if (cookies_) curl_share_cleanup(cookies_);
  }

  void run() {
    while (!stopping_) {
      takeNewWork();
      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      collectFinished();
      curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
  }

  void takeNewWork() {
    std::deque<std::shared_ptr<Transfer>> incoming;
    std::vector<RequestId> cancelled;
    {
      std::lock_guard lock(mutex_);
      incoming.swap(incoming_);
      cancelled.swap(cancelled_);
    }
    for (RequestId id : cancelled) {
      auto it = running_.find(id);
      if (it == running_.end()) continue;  // cancelled before it started
      curl_multi_remove_handle(multi_, it->second->easy);
      running_.erase(it);
    }
    for (auto& t : incoming) {
      {
        std::lock_guard lock(mutex_);
        if (!live_.count(t->id)) continue;  // cancelled before it started
      }
      if (configure(*t) && cookies_) {
        curl_easy_setopt(t->easy, CURLOPT_SHARE, cookies_);
        curl_easy_setopt(t->easy, CURLOPT_COOKIEFILE, "");  // the engine on, no file
      }
      if (!t->easy || curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
        complete(t, CURLE_OUT_OF_MEMORY);
        continue;
      }
      running_[t->id] = t;
    }
  }

  void collectFinished() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      const CURLcode code = msg->data.result;
      auto it = raw ? running_.find(raw->id) : running_.end();
      if (it == running_.end()) continue;
      auto t = std::move(it->second);
      running_.erase(it);
      curl_multi_remove_handle(multi_, t->easy);
      complete(t, code);
    }
  }

  void complete(const std::shared_ptr<Transfer>& t, CURLcode code) {
    {
      std::lock_guard lock(mutex_);
      if (!live_.erase(t->id)) return;  // cancelled: its completion already went
    }
    HttpResult result;
    if (t->easy) {
      result = finish(*t, code);
    } else {
      result.error = HttpError{ErrorCode::Other, "cannot create a transfer"};
    }
    deliverResult(t->deliver, std::move(t->completion), std::move(result),
                  std::move(t->counted));
  }

  static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* engine) {
    static_cast<Engine*>(engine)->shareLocks_[data % kShareLocks].lock();
  }
  static void unlockShare(CURL*, curl_lock_data data, void* engine) {
    static_cast<Engine*>(engine)->shareLocks_[data % kShareLocks].unlock();
  }

 public:
  // Runs `use` with a handle on the cookie store (any thread); false when
  // there is no store.
  bool withCookieStore(const std::function<void(CURL*)>& use) {
    if (!cookies_) return false;
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on, no file
    use(easy);
    curl_easy_cleanup(easy);
    return true;
  }

 private:
  static constexpr size_t kShareLocks = CURL_LOCK_DATA_LAST;
  std::mutex shareLocks_[kShareLocks];  // one per kind of shared data curl locks
  CURLM* multi_ = nullptr;
  CURLSH* cookies_ = nullptr;  // the cookie store
  std::thread worker_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // guards nextId_, live_, incoming_, cancelled_
  RequestId nextId_ = 1;
  std::unordered_map<RequestId, std::shared_ptr<Transfer>> live_;  // not yet completed
  std::deque<std::shared_ptr<Transfer>> incoming_;
  std::vector<RequestId> cancelled_;

  // Worker thread only.
  std::unordered_map<RequestId, std::shared_ptr<Transfer>> running_;
};

bool isAbsolute(const std::string& url) {
  const auto scheme = url.find("://");
  return scheme != std::string::npos && url.find_first_of("/?#") > scheme;
}

}  // namespace

HttpSession::HttpSession(SessionConfig config) : config_(std::move(config)) {}

std::string HttpSession::resolve(const std::string& url) const {
  if (isAbsolute(url) || config_.baseUrl.empty()) return url;
  const std::string& base = config_.baseUrl;
  if (!url.empty() && url[0] == '/') {
    // Root-relative: keep the base's scheme and authority.
    const auto scheme = base.find("://");
    const auto pathStart = scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    return (pathStart == std::string::npos ? base : base.substr(0, pathStart)) + url;
  }
  // Relative: against the base's folder (the part up to its last "/").
  const auto lastSlash = base.rfind('/');
  const auto scheme = base.find("://");
  if (lastSlash == std::string::npos || (scheme != std::string::npos && lastSlash < scheme + 3))
    return base + "/" + url;
  return base.substr(0, lastSlash + 1) + url;
}

HttpRequest HttpSession::prepare(Method method, const std::string& url) const {
  HttpRequest r;
  r.method = method;
  r.url = resolve(url);
  r.headers = config_.headers;
  r.timeout = config_.timeout;
  r.validateStatus = config_.validateStatus;
  r.maxBodySize = config_.maxBodySize;
  return r;
}

RequestId HttpSession::postForm(const std::string& url, const Fields& fields,
                                Completion completion) const {
  HttpRequest r = prepare(Method::Post, url);
  r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  r.body = formEncode(fields);
  return start(std::move(r), std::move(completion));
}

RequestId HttpSession::get(const std::string& url, const Fields& query, Completion completion) const {
  HttpRequest r = prepare(Method::Get, appendQuery(url, query));
  return start(std::move(r), std::move(completion));
}

RequestId HttpSession::postMultipart(const std::string& url, std::vector<MultipartPart> parts,
                                     Completion completion) const {
  HttpRequest r = prepare(Method::Post, url);
  r.parts = std::move(parts);
  if (r.parts.empty()) {
    // curl sends no body for an empty part list; an empty multipart body is
    // still a multipart request.
    r.headers.emplace_back("Content-Type", "multipart/form-data; boundary=vt-empty");
    r.body = "--vt-empty--\r\n";
  }
  return start(std::move(r), std::move(completion));
}

RequestId HttpSession::postJson(const std::string& url, std::string json, const Headers& headers,
                                Completion completion) const {
  HttpRequest r = prepare(Method::Post, url);
  r.headers.emplace_back("Content-Type", "application/json");
  r.headers.insert(r.headers.end(), headers.begin(), headers.end());
  r.body = std::move(json);
  return start(std::move(r), std::move(completion));
}

RequestId HttpSession::send(HttpRequest request, Completion completion) const {
  request.url = resolve(request.url);
  Headers headers = config_.headers;
  headers.insert(headers.end(), request.headers.begin(), request.headers.end());
  request.headers = std::move(headers);
  return start(std::move(request), std::move(completion));
}

RequestId HttpSession::start(HttpRequest request, Completion completion) const {
  // A POST asks the peer to act: it belongs to the user's act under way (if
  // any) until its completion has run, which runs within that act again.
  if (auto intent = kit::Intent::current(); intent && request.method == Method::Post && completion) {
    intent->markSent();
    completion = [intent, done = std::move(completion)](const HttpResult& result) {
      kit::Intent::Scope within(intent);
      done(result);
    };
  }
  auto t = std::make_shared<Transfer>();
  t->request = std::move(request);
  t->completion = std::move(completion);
  t->deliver = config_.deliver;
  return Engine::shared().start(std::move(t));
}

bool HttpSession::cancel(RequestId id) { return Engine::shared().cancel(id); }

std::vector<std::string> HttpSession::cookies() {
  std::vector<std::string> lines;
  Engine::shared().withCookieStore([&](CURL* easy) {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    for (curl_slist* at = list; at; at = at->next)
      if (at->data) lines.emplace_back(at->data);
    curl_slist_free_all(list);
  });
  return lines;
}

void HttpSession::addCookies(const std::vector<std::string>& lines) {
  Engine::shared().withCookieStore([&](CURL* easy) {
    for (const auto& line : lines) {
      // One cookie a line, in the form cookies() gives (seven fields apart by
      // tabs): anything else (a line break inside, one of curl's commands
      // such as "ALL") is not handed on.
      if (line.find_first_of("\r\n") != std::string::npos || std::count(line.begin(), line.end(), '\t') != 6)
        continue;
      curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }
  });
}

void HttpSession::clearCookies() {
  Engine::shared().withCookieStore([](CURL* easy) { curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL"); });
}

size_t HttpSession::outstanding() { return Engine::shared().undelivered(); }

HttpResult HttpSession::getSync(const std::string& url, const Fields& query,
                                std::chrono::milliseconds timeout) const {
  Engine::shared();  // curl_global_init, once
  Transfer t;
  t.request = prepare(Method::Get, appendQuery(url, query));
  t.request.timeout = timeout;
  if (!configure(t)) {
    HttpResult result;
    result.error = HttpError{ErrorCode::Other, "cannot create a transfer"};
    return result;
  }
  const CURLcode code = curl_easy_perform(t.easy);
  return finish(t, code);
}

}  // namespace kit::net
