/*
 * Reduces one SIP text to a small summary and picks the other party of the call from it. summarize
 * parses with libosip2 into a Message that lives only for the call, then copies out the digit-only
 * user parts and sets the two flags. peerOf works on that summary alone, so it needs no parser.
 * The one piece of shared state is parserReady, which guards the library's set-up.
 */
#include "messaging/sip/SipText.h"

#include <osipparser2/osip_message.h>
#include <osipparser2/osip_parser.h>
#include <osipparser2/osip_port.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace messaging::sip {

namespace {

std::once_flag parserReady;

// The user part of a SIP address when it is all digits (the numbers are user ids).
std::string numberOf(const osip_from_t* address) {
  if (!address || !address->url || !address->url->username) return "";
  std::string user = address->url->username;
  const bool digits = std::all_of(user.begin(), user.end(), [](unsigned char c) { return std::isdigit(c); });
  return digits ? user : "";
}

// An empty wanted host matches nothing, so a host that is not configured leaves its flag false.
// Case is ignored.
bool sameHost(const char* host, const std::string& wanted) {
  return host && !wanted.empty() && strcasecmp(host, wanted.c_str()) == 0;
}

bool namesHost(const osip_from_t* address, const std::string& host) {
  return address && address->url && sameHost(address->url->host, host);
}

// Owns the parsed tree, so each early return in summarize frees it; a copy would free it twice.
struct Message {
  osip_message_t* m = nullptr;
  Message() { osip_message_init(&m); }
  ~Message() { osip_message_free(m); }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
};

}  // namespace

std::optional<SipSummary> summarize(std::string_view text, const std::string& sipDomain,
                                    const std::string& conferenceHost) {
  if (text.empty() || text.size() > kMaxSipBytes) return std::nullopt;
  std::call_once(parserReady, [] {
    parser_init();
    // A text that does not parse is an answer, not a fault worth a line on stderr.
    for (int level = TRACE_LEVEL0; level < END_TRACE_LEVEL; ++level)
      osip_trace_disable_level(static_cast<osip_trace_level_t>(level));
  });
  Message message;
  if (!message.m || osip_message_parse(message.m, text.data(), text.size()) != 0) return std::nullopt;
  SipSummary s;
  const osip_from_t* from = osip_message_get_from(message.m);
  const osip_to_t* to = osip_message_get_to(message.m);
  s.fromNumber = numberOf(from);
  s.toNumber = numberOf(to);
  const osip_uri_t* target = message.m->req_uri;
  // An INVITE to the conference host gets the conference flag but not this one, unless both
  // settings name the same host.
  s.invite = MSG_IS_INVITE(message.m) && target && target->username &&
             std::string_view(target->username).find_first_not_of("0123456789") == std::string_view::npos &&
             sameHost(target->host, sipDomain);
  s.conference = namesHost(from, conferenceHost) || namesHost(to, conferenceHost) ||
                 (target && sameHost(target->host, conferenceHost));
  return s;
}

std::optional<std::string> peerOf(const SipSummary& summary, const std::string& ownUserId,
                                  const std::optional<std::string>& previous) {
  // With own id 10086, From 10086 and To 20002 give 20002; From 20002 is taken before To is looked
  // at.
  if (!summary.fromNumber.empty() && summary.fromNumber != ownUserId) return summary.fromNumber;
  if (!summary.toNumber.empty() && summary.toNumber != ownUserId) return summary.toNumber;
  return previous;
}

}  // namespace messaging::sip
