/*
 * Gives the RTSP command body one set of field names in two forms. On a mutable body an accessor
 * returns a reference, so assigning to it fills in the command or its answer; on a const body the
 * overload returns a value or a const reference. The compiler picks the form from the constness of
 * the argument, so the same expression serves code that builds a command and code that only reads
 * one, such as PlanRtspRequest.
 */
#pragma once
// Named access to the fields of the RTSP command body (`RtstMsg`), so the
// transit code reads as the command's rules do whatever the body's member
// names are.
#include <string>
#include <vector>

#include "platform/client/core/VPSDKBodies.h"

namespace VPSdk::rtst {

inline int32_t& MediaType(RtstMsg& b) { return b.m_sessionKind; }
// Unsigned here, while the real-time bodies' SessionId accessors are signed, so comparing the two
// needs a cast.
inline uint32_t& MediaSessId(RtstMsg& b) { return b.m_sessionId; }
inline int32_t& ModuleId(RtstMsg& b) { return b.m_rtspModuleId; }
inline int32_t& Command(RtstMsg& b) { return b.m_command; }
inline std::string& UrlList(RtstMsg& b) { return b.m_track; }
inline int32_t& Token(RtstMsg& b) { return b.m_token; }
inline int32_t& LocalRtpPort(RtstMsg& b) { return b.m_clientPort; }
inline std::string& RtspSession(RtstMsg& b) { return b.m_rtspSession; }
inline std::string& TransportText(RtstMsg& b) { return b.m_setupValue; }
inline int32_t& PlayMode(RtstMsg& b) { return b.m_playMode; }
inline int64_t& BeginTime(RtstMsg& b) { return b.m_start; }
inline int64_t& EndTime(RtstMsg& b) { return b.m_end; }
inline float& Speed(RtstMsg& b) { return b.m_speed; }
inline uint8_t& DestFlag(RtstMsg& b) { return b.m_urlExtra; }
inline std::string& Destination(RtstMsg& b) { return b.m_destAddr; }
inline int32_t& DestPort(RtstMsg& b) { return b.m_destPort; }
inline std::string& TrackId(RtstMsg& b) { return b.m_mediaText; }
inline int32_t& DestKind(RtstMsg& b) { return b.m_transportMode; }
inline std::string& RangeText(RtstMsg& b) { return b.m_optionsReply; }
inline uint8_t& Reverse(RtstMsg& b) { return b.m_reverse; }
inline uint8_t& RtspUrlFlag(RtstMsg& b) { return b.m_directUrl; }
inline std::string& DomainId(RtstMsg& b) { return b.m_domainId; }
inline int32_t& SpeedMode(RtstMsg& b) { return b.m_scaleMode; }
inline std::string& Sdp(RtstMsg& b) { return b.m_describeReply; }
// Returns the vector inside the body: appending to it changes the message, and a caller who wants
// its own list must copy it.
inline std::vector<std::string>& TrackIds(RtstMsg& b) { return b.m_tracks; }
inline uint8_t& VsFlag(RtstMsg& b) { return b.m_trackFlag; }

// Read-only views of the same fields.
inline int32_t MediaType(const RtstMsg& b) { return b.m_sessionKind; }
// The const views cover only part of the fields. MediaSessId, ModuleId, UrlList, TransportText,
// RangeText, RtspUrlFlag, Sdp and TrackIds have none, so calling those on a const body does not
// compile.
inline int32_t Command(const RtstMsg& b) { return b.m_command; }
inline int32_t Token(const RtstMsg& b) { return b.m_token; }
inline int32_t LocalRtpPort(const RtstMsg& b) { return b.m_clientPort; }
// Strings come back as const references to avoid a copy, so they are valid only while the body
// lives and its field is unchanged.
inline const std::string& RtspSession(const RtstMsg& b) { return b.m_rtspSession; }
inline int32_t PlayMode(const RtstMsg& b) { return b.m_playMode; }
inline int64_t BeginTime(const RtstMsg& b) { return b.m_start; }
inline int64_t EndTime(const RtstMsg& b) { return b.m_end; }
inline float Speed(const RtstMsg& b) { return b.m_speed; }
inline uint8_t DestFlag(const RtstMsg& b) { return b.m_urlExtra; }
inline const std::string& Destination(const RtstMsg& b) { return b.m_destAddr; }
inline int32_t DestPort(const RtstMsg& b) { return b.m_destPort; }
inline const std::string& TrackId(const RtstMsg& b) { return b.m_mediaText; }
inline int32_t DestKind(const RtstMsg& b) { return b.m_transportMode; }
inline uint8_t Reverse(const RtstMsg& b) { return b.m_reverse; }
inline const std::string& DomainId(const RtstMsg& b) { return b.m_domainId; }
inline int32_t SpeedMode(const RtstMsg& b) { return b.m_scaleMode; }
inline uint8_t VsFlag(const RtstMsg& b) { return b.m_trackFlag; }

}  // namespace VPSdk::rtst
