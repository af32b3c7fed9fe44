/*
 * Lets transit code reach message fields through inline overloads picked by the body's type, so
 * one name such as SessionId or UrlList works on several messages whose members are named
 * differently. An accessor that returns a reference reaches the member itself, and assigning
 * through it changes the message. Nothing is copied or kept here, so a reference or pointer must
 * not outlive its body.
 */
#pragma once
// Named access to the real-time video bodies' fields, so the transit code
// reads as the open road's rules do whatever the bodies' member names are.
#include <string>

#include "platform/client/core/VPSDKBodies.h"
#include "platform/client/transit/MediaSession.h"

namespace VPSdk::real {

inline int32_t& SessionId(OpenVideoMsg& b) { return b.m_sessionId; }
// The result is a bare pointer without a length: sizeof on it gives the size of a pointer, not the
// room in the field.
inline char* CameraId(OpenVideoMsg& b) { return b.m_channelId; }
inline int32_t& NoCheck(OpenVideoMsg& b) { return b.m_skipRight; }
inline int32_t& StreamType(OpenVideoMsg& b) { return b.m_streamType; }
inline int32_t& MediaType(OpenVideoMsg& b) { return b.m_mediaType; }
inline int32_t& TransportType(OpenVideoMsg& b) { return b.m_transportType; }
// Returned by value after a cast from the type the body stores, so the callback can be read here
// but not set.
inline VPSDKMediaCallback Callback(OpenVideoMsg& b) { return reinterpret_cast<VPSDKMediaCallback>(b.m_dataCallback); }
inline void* UserData(OpenVideoMsg& b) { return b.m_userData; }
inline int32_t& TrackNumber(OpenVideoMsg& b) { return b.m_trackId; }
inline uint8_t& ByChannel(OpenVideoMsg& b) { return b.m_explicitChannel; }
inline int32_t& ChannelNo(OpenVideoMsg& b) { return b.m_channelNo; }
inline uint8_t& Multicast(OpenVideoMsg& b) { return b.m_rtspFlag; }

inline std::string& UrlList(OpenVideoExMsg& b) { return b.m_urlList; }
inline int32_t& SessionForCMS(OpenVideoExMsg& b) { return b.m_videoSession; }
inline int32_t& Token(OpenVideoExMsg& b) { return b.m_token; }
// The answer's VS flag: the bodies carry none yet, so every answer takes the
// ordinary road.
inline bool VsFlag(OpenVideoExMsg&) { return false; }

// This body has numbered members, so these lines alone give them meaning. Swapping two of the same
// type, such as m_int1 and m_int2, would still compile.
inline std::string& UrlList(OpenVideoExMsgEx& b) { return b.m_text1; }
inline int32_t& SessionForCMS(OpenVideoExMsgEx& b) { return b.m_int1; }
inline int32_t& Token(OpenVideoExMsgEx& b) { return b.m_int2; }
inline uint8_t& DestFlag(OpenVideoExMsgEx& b) { return b.m_flag; }
inline std::string& Destination(OpenVideoExMsgEx& b) { return b.m_text2; }
inline int32_t& DestPort(OpenVideoExMsgEx& b) { return b.m_int3; }
inline std::string& TrackText(OpenVideoExMsgEx& b) { return b.m_text3; }
inline int32_t& DestKind(OpenVideoExMsgEx& b) { return b.m_int4; }
inline std::string& DomainId(OpenVideoExMsgEx& b) { return b.m_text4; }

inline int32_t& SessionId(CloseVideoExMsg& b) { return b.m_sessionId; }
inline int32_t& SessionForCMS(CloseVideoExMsg& b) { return b.m_videoSession; }
inline int32_t& SessionId(PauseVideoMsg& b) { return b.m_sessionSeq; }

inline char* CameraId(GetStreamUrlMsg& b) { return b.m_channelId; }
inline int32_t& UrlSession(CloseStreamUrlMsg& b) { return b.m_urlSession; }

}  // namespace VPSdk::real
