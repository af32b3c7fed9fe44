// api_smoke: a short conversation with the API stand-in through kit/net, for
// the demo: the base-switch page by synchronous GET, the version check and a
// login by form POST, the course list by GET, a picture upload as multipart, and
// one deliberate failure.
// Prints each reply and exits 0 when every step answered as expected.
//
// Usage: api_smoke <root-url>      (e.g. http://127.0.0.1:18080/)
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"

namespace {

using namespace std::chrono_literals;
using kit::net::Completion;
using kit::net::HttpResult;
using kit::net::HttpSession;

constexpr auto kStepLimit = 20s;

void print(const char* step, const HttpResult& r, bool wantOk) {
  // One line, cut at a character boundary.
  constexpr size_t kShown = 200;
  std::string body;
  for (char c : r.response.body) body += (c == '\n' || c == '\r') ? ' ' : c;
  if (body.size() > kShown) {
    size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
    body = body.substr(0, cut) + "...";
  }
  if (r.ok()) {
    std::printf("%-28s %d %s\n", step, r.response.status, body.c_str());
  } else if (!wantOk) {
    std::printf("%-28s %d refused, as it should be\n", step, r.response.status);
  } else {
    std::printf("%-28s %d error: %s (%s)\n", step, r.response.status,
                kit::net::describe(r.error->code), r.error->message.c_str());
  }
}

// Starts one request and runs the main loop until it completed.
template <class Start>
std::optional<HttpResult> await(Start start) {
  auto result = std::make_shared<std::optional<HttpResult>>();
  start([result](const HttpResult& r) { *result = r; });
  if (!kit::RunLoop::main().runUntil([result] { return result->has_value(); }, kStepLimit))
    return std::nullopt;
  return *result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <root-url>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (root.empty() || root.back() != '/') root += '/';
  int failures = 0;
  auto expect = [&](const char* step, const std::optional<HttpResult>& r, bool wantOk) {
    if (!r) {
      std::printf("%-28s no reply within the limit\n", step);
      ++failures;
      return;
    }
    print(step, *r, wantOk);
    if (r->ok() != wantOk) ++failures;
  };

  const HttpSession plain({.timeout = 20s});
  expect("GET weburl.html (sync)", plain.getSync(root + "weburl.html", {}, 20s), true);

  const HttpSession api({.baseUrl = root + "api_v6/", .timeout = 15s});
  expect("POST get_newest_version", await([&](Completion c) {
           api.postForm("common_api.php",
                        {{"action", "get_newest_version"}, {"system_id", "1"}, {"version", "6.0.0"}}, c);
         }),
         true);
  expect("POST login", await([&](Completion c) {
           api.postForm("user_api.php",
                        {{"action", "login"}, {"mobile", "13800000000"}, {"password", "demo"}}, c);
         }),
         true);
  expect("GET get_course_index_list", await([&](Completion c) {
           api.get("course_api.php", {{"action", "get_course_index_list"}, {"sid", ""}}, c);
         }),
         true);
  // A few bytes framed like a JPEG stand in for a picture.
  const std::string picture("\xff\xd8\xff\xe0\x00\x10JFIF\x00\xff\xd9", 15);
  expect("POST FileWriterInner.php", await([&](Completion c) {
           plain.postMultipart(root + "FileWriterInner.php",
                               {kit::net::MultipartPart::field("file_category", "VNTO"),
                                kit::net::MultipartPart::field("pfile", picture),
                                kit::net::MultipartPart::file("pfile", "pfile", "image/png", picture)},
                               c);
         }),
         true);
  expect("POST unknown endpoint", await([&](Completion c) {
           api.postForm("no_such_api.php", {{"action", "x"}}, c);
         }),
         false);

  std::printf("%s\n", failures == 0 ? "smoke: all steps answered as expected"
                                    : "smoke: some steps did not answer as expected");
  return failures == 0 ? 0 : 1;
}
