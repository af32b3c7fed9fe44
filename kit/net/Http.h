#pragma once
// Http: the records of one HTTP exchange (request, reply, failure) and the form
// encoding that the application's API and its peers expect.
//
// These are plain values; HttpSession (kit/net/HttpSession.h) carries them.
// The form encoding escapes every character except letters, digits, "-", ".",
// "_", "~", "/" and "?" as UTF-8 percent escapes (a blank becomes "%20", "+"
// becomes "%2B"), and keeps the fields in the order given.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::net {

// Ordered name/value pairs: form fields, query parameters, header lines.
using Fields = std::vector<std::pair<std::string, std::string>>;
using Headers = Fields;

// Default time-out of a request when its session says nothing else.
constexpr std::chrono::milliseconds kDefaultTimeout{15'000};
// Default bound of a reply's body as delivered (after gzip or deflate are
// decoded): a few kilobytes on the wire can inflate without end.
constexpr size_t kDefaultMaxBodySize = 8 * 1024 * 1024;

// One part of a multipart/form-data body. A part without a file name is a plain
// form field (its data may still be binary); a part with one is a file part.
struct MultipartPart {
  std::string name;
  std::string data;
  std::optional<std::string> fileName;
  std::optional<std::string> contentType;

  static MultipartPart field(std::string name, std::string value) {
    return {std::move(name), std::move(value), std::nullopt, std::nullopt};
  }
  static MultipartPart file(std::string name, std::string fileName, std::string contentType,
                            std::string data) {
    return {std::move(name), std::move(data), std::move(fileName), std::move(contentType)};
  }
};

enum class Method { Get, Post, Put, Delete };

struct HttpRequest {
  Method method = Method::Get;
  std::string url;            // absolute
  Headers headers;            // sent as given, after the session's own
  std::string body;           // raw body (form, JSON, ...) when `parts` is empty
  std::vector<MultipartPart> parts;  // when not empty: a multipart/form-data body
  std::chrono::milliseconds timeout = kDefaultTimeout;  // zero or less: the default
  // The most body bytes the reply may deliver, counted after decoding; a
  // longer reply fails with ErrorCode::BadReply. Zero: the default.
  size_t maxBodySize = kDefaultMaxBodySize;
  // When true a status outside 200-299 is reported as an error (the reply is
  // still delivered with it).
  bool validateStatus = true;
  // When set, told the bytes of the body sent so far and the body's whole
  // size each time more has gone out, through the session's delivery (the
  // main run loop by default), always before the completion. A cancelled
  // request may still report after its completion.
  std::function<void(uint64_t sent, uint64_t total)> uploadProgress;
};

struct HttpResponse {
  int status = 0;        // 0 when no HTTP reply arrived
  Headers headers;       // of the final reply, in arrival order
  std::string body;      // decoded when the reply was gzip or deflate
  std::string url;       // the URL that answered (after redirects)

  // The value of the first header of that name (case-insensitive).
  std::optional<std::string> header(std::string_view name) const;
  // The media type of Content-Type, lower case, without parameters ("text/html").
  std::string mediaType() const;
};

enum class ErrorCode {
  BadUrl,          // the URL cannot be requested
  CannotFindHost,  // the host name does not resolve
  CannotConnect,   // connection refused or unreachable
  TimedOut,        // the request's time-out passed
  ConnectionLost,  // the peer closed or reset the connection before a whole reply
  BadReply,        // a reply that is not HTTP, whose content encoding is broken or whose
                   // body passes the request's maxBodySize
  HttpStatus,      // a status outside 200-299 (validateStatus)
  Cancelled,       // cancelled by the caller
  Other,
};

struct HttpError {
  ErrorCode code = ErrorCode::Other;
  std::string message;  // English, for logs
};

const char* describe(ErrorCode code);

// What a completion receives: the reply as far as it arrived, and the error if
// the request failed.
struct HttpResult {
  HttpResponse response;
  std::optional<HttpError> error;
  bool ok() const { return !error.has_value(); }
};

using Completion = std::function<void(const HttpResult&)>;
using RequestId = uint64_t;

// ---- Encoding

// Percent-escapes UTF-8 text for a query or form component.
std::string percentEscape(std::string_view text);
// "a=1&b=%E4%B8%AD": the fields, escaped, in the given order ("" when empty).
std::string formEncode(const Fields& fields);
// The URL with the fields appended as its query ("?" or "&" as needed; the URL
// itself is unchanged when there are no fields).
std::string appendQuery(const std::string& url, const Fields& fields);

}  // namespace kit::net
