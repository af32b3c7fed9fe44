#pragma once
// WireLog: where the messaging client's few log lines go, the protocol-buffer
// library's own warnings included (it would otherwise write to stderr).
//
// One process-wide sink, replaceable by the host or a test; the default writes
// to stderr. Callers never pass a token, secret, Authorization value or key:
// the text form of a message is for packets without credentials only. Safe
// from any thread; the sink is called under no lock of ours.
#include <functional>
#include <string_view>

namespace messaging::wire {

enum class LogLevel { Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink (an empty function restores the default); answers the old one.
LogSink setLogSink(LogSink sink);
void log(LogLevel level, std::string_view text);

// Sends the protocol-buffer library's log to our sink (once per process; every
// parse and serialisation of this layer calls it).
void routeLibraryLog();

}  // namespace messaging::wire
