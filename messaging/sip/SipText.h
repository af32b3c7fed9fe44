#pragma once
// SipText: what the relay needs to know of one SIP message from the media
// engine: the user numbers of its From and To addresses, whether it is an
// invitation into the service's SIP domain, and whether it addresses the
// conference host. Parsed with libosip2; a text longer than kMaxSipBytes or
// not a SIP message gives no numbers and no flags.
//
// Stateless; safe from any thread (the parser is set up once per process).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace messaging::sip {

// Larger texts are no SIP the engine sends: refused before parsing.
inline constexpr size_t kMaxSipBytes = 16 * 1024;

struct SipSummary {
  std::string fromNumber;  // empty when absent or not digits
  std::string toNumber;
  bool invite = false;      // an INVITE request into the SIP domain
  bool conference = false;  // some address or the request line names the conference host
};

// None when the text is too long or does not parse.
std::optional<SipSummary> summarize(std::string_view text, const std::string& sipDomain,
                                    const std::string& conferenceHost);

// The peer of a call: the From number unless it is our own or empty, else
// the To number under the same rule, else the previous peer.
std::optional<std::string> peerOf(const SipSummary& summary, const std::string& ownUserId,
                                  const std::optional<std::string>& previous);

}  // namespace messaging::sip
