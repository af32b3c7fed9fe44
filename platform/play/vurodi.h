#pragma once
// The play library's function interface: 512 play ports, each naming one play
// graph. Functions answer 1 for success and 0 for failure (the reason goes to
// the log only). A port below 0 or above 511 is refused by every function.
// Callers use the interface from several threads at once: each port has its
// own recursive lock, so one port's calls are serialised and different ports
// run in parallel. The window given to PLAY_Play is a kit::media::VideoView*
// (null for sound only).
#include <cstdint>

constexpr int PLAY_PORT_COUNT = 512;
constexpr long PLAY_FIRST_FREE_PORT = 101;
constexpr long PLAY_TALK_PORT = 100;

enum PlayPortState : int32_t {
  PORT_STATE_FREE = 0,
  PORT_STATE_ALLOCATED = 1,
  PORT_STATE_STREAM_OPENED = 2,
  PORT_STATE_PLAYING = 3,
  PORT_STATE_STOPPED = 4,
};

// Microphone blocks for talk: (data, length, user).
using PlayAudioRecordCallback = void (*)(const uint8_t* data, uint32_t length, void* user);

int PLAY_GetFreePort(long* outPort);
int PLAY_ReleasePort(long port);
int PLAY_OpenStream(long port, const uint8_t* header, int headerSize, int poolSize);
int PLAY_CloseStream(long port);
int PLAY_SetStreamOpenMode(long port, int mode);
int PLAY_Play(long port, void* window);
int PLAY_Stop(long port);
int PLAY_Pause(long port, int pause);
int PLAY_InputData(long port, unsigned char* data, int len);
int PLAY_SnapPicture(long port, const char* path, int type);
int PLAY_QueryInfo(long port, int cmd, char* buf, int bufLen, int* retLen);
int PLAY_PlaySound(long port);
int PLAY_StopSound();
int PLAY_PlaySoundShare(long port);
int PLAY_StopSoundShare(long port);
int PLAY_OpenAudioRecord(PlayAudioRecordCallback callback, int bitsPerSample, int sampleRate, int blockLength,
                         int reserved, void* user);
int PLAY_CloseAudioRecord();

namespace playsdk {

class CPlayGraph;

// Inspection for tests and diagnostics; not part of the function interface.
int32_t PlayPortState(long port);
long PlaySoundPort();
bool PlayIsShareSoundPort(long port);
// The port's graph, or null while the port has none. Only while the caller
// keeps the port from being released.
CPlayGraph* PlayPortGraph(long port);
// The eight bytes fed ahead of every block given to port 100.
void PlayTalkPrefix(uint8_t out[8]);
// Whether the playing port refused its last input as a stream it cannot
// parse: PLAY_InputData answered 0 not for want of room but because no input
// of that stream will play. A screen that plays the port says so; the log
// has the reason. Any thread; takes the port's lock.
bool PlayPortStreamRefused(long port);

}  // namespace playsdk
