/*
 * Offers playback as free functions on numbered ports, each backed by a CPlayGraph that does the
 * real work. A port call checks the number, takes that port's lock, tests the port state where
 * order matters, passes the work to the graph and records the new state. The usual path is get a
 * port, open the stream, play, feed data, stop, close. Sound is either exclusive to one port or
 * shared by a list of ports, and each mode refuses to start while the other is active. Audio
 * recording bypasses the ports and goes to a single recorder.
 */
#include "platform/play/vurodi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/play/AudioRender/AudioRecorder.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayMethod/PlayMethod.h"
#include "platform/play/playgraph.h"

namespace playsdk {
namespace {

// The process-wide port table: one lock, one graph and one state per port, and
// the bookkeeping of which port owns the sound output.
class CPortMgr {
 public:
  // StartUp runs before the table can create its first graph; the destructor pairs it with
  // CleanUp.
  CPortMgr() { CPlayMethod::StartUp(); }
  // Ports still in use give up their graphs inside this body, because member destructors run only
  // after it and so after CleanUp.
  virtual ~CPortMgr() {
    for (int port = 0; port < PLAY_PORT_COUNT; ++port) {
      std::lock_guard<std::recursive_mutex> lock(m_portLocks[port]);
      if (m_states[port] != PORT_STATE_FREE) SetPortState(port, PORT_STATE_FREE);
    }
    CPlayMethod::CleanUp();
  }

  // The lock has to be recursive: PLAY_CloseStream holds it while calling PLAY_StopSoundShare,
  // which locks the same port again. The index is not checked here, so callers run ValidPort
  // first.
  std::recursive_mutex& GetPortMutex(int port) { return m_portLocks[port]; }

  // Creates the graph on first use and leaves the port state alone, so even a free port can have
  // one. Call it with the port lock held; the pointer is good until the port is set to
  // PORT_STATE_FREE.
  CPlayGraph* GetPlayGraph(int port) {
    if (!m_graphs[port]) m_graphs[port] = std::make_unique<CPlayGraph>(port);
    return m_graphs[port].get();
  }
  // Returns null if the port has no graph, which lets the query functions look without creating
  // one.
  CPlayGraph* PeekPlayGraph(int port) { return m_graphs[port].get(); }

  int32_t GetPortState(int port) const { return m_states[port]; }
  // Moving to PORT_STATE_FREE destroys the graph, so a caller must finish with its graph pointer
  // before making this call. Needs the port lock.
  int32_t SetPortState(int port, int32_t state) {
    const int32_t previous = m_states[port];
    if (state == PORT_STATE_FREE) m_graphs[port].reset();
    m_states[port] = state;
    return previous;
  }

  long GetSoundPort() {
    std::lock_guard<std::recursive_mutex> lock(m_soundLock);
    return m_soundPort;
  }
  void SetSoundPort(long port) {
    std::lock_guard<std::recursive_mutex> lock(m_soundLock);
    m_soundPort = port;
  }
  // Exclusive mode has no flag of its own: it is on while the sound port is anything but -1.
  int IsSoundMode() { return GetSoundPort() != -1 ? 1 : 0; }
  // Clears the exclusive sound when this port holds it.
  void ClearSoundPort(long port) {
    // Comparing and clearing under one lock keeps a port from wiping out a claim that another port
    // has just made.
    std::lock_guard<std::recursive_mutex> lock(m_soundLock);
    if (m_soundPort == port) m_soundPort = -1;
  }

  // Shared mode lasts exactly as long as the list has an entry, so removing the last port ends it.
  int IsShareSoundMode() {
    std::lock_guard<std::recursive_mutex> lock(m_shareLock);
    return m_shared.empty() ? 0 : 1;
  }
  int IsShareSoundPort(long port) {
    std::lock_guard<std::recursive_mutex> lock(m_shareLock);
    return std::find(m_shared.begin(), m_shared.end(), port) != m_shared.end() ? 1 : 0;
  }
  // A port is listed at most once; adding it again changes nothing and still returns 1.
  int AddShareSoundPort(long port) {
    std::lock_guard<std::recursive_mutex> lock(m_shareLock);
    if (std::find(m_shared.begin(), m_shared.end(), port) == m_shared.end()) m_shared.push_back(port);
    return 1;
  }
  // Removing a port that is not listed does nothing and also returns 1, so PLAY_ReleasePort can
  // call this without asking first.
  int RemoveShareSoundPort(long port) {
    std::lock_guard<std::recursive_mutex> lock(m_shareLock);
    m_shared.erase(std::remove(m_shared.begin(), m_shared.end(), port), m_shared.end());
    return 1;
  }

 private:
  std::recursive_mutex m_portLocks[PLAY_PORT_COUNT];
  std::unique_ptr<CPlayGraph> m_graphs[PLAY_PORT_COUNT];
  int32_t m_states[PLAY_PORT_COUNT] = {};
  // This lock and m_shareLock are taken inside a port lock, never the other way round: the methods
  // that hold them take no port lock. Keep that order, or two threads can deadlock.
  std::recursive_mutex m_soundLock;
  long m_soundPort = -1;
  std::vector<long> m_shared;
  std::recursive_mutex m_shareLock;
};

// The table is built on the first call, and the language makes that construction happen once even
// when threads race for it.
CPortMgr& Ports() {
  static CPortMgr table;
  return table;
}

// Port 100 carries talk audio without frame headers: each block is preceded by
// the header of an old-format audio frame (start code, encode type 30, rate
// index 2 = 8000 Hz, block length).
uint8_t g_talkPrefix[8] = {0x00, 0x00, 0x01, 0xF0, 0x1E, 0x02, 0x00, 0x00};

// Must come before PortIndex: where long has 64 bits, 4294967296 would narrow to 0 and pass for a
// real port.
bool ValidPort(long port) { return port >= 0 && port < PLAY_PORT_COUNT; }

int PortIndex(long port) { return static_cast<int>(port); }

}  // namespace

int32_t PlayPortState(long port) {
  if (!ValidPort(port)) return -1;
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(PortIndex(port)));
  return Ports().GetPortState(PortIndex(port));
}

long PlaySoundPort() { return Ports().GetSoundPort(); }

bool PlayIsShareSoundPort(long port) { return Ports().IsShareSoundPort(port) != 0; }

// Null means either a bad number or a port without a graph. The lock ends on return, so the
// pointer lasts only until the port is next set free.
CPlayGraph* PlayPortGraph(long port) {
  if (!ValidPort(port)) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(PortIndex(port)));
  return Ports().PeekPlayGraph(PortIndex(port));
}

// PLAY_InputData rewrites the two length bytes under this same port lock, so the copy cannot mix
// the lengths of two blocks.
void PlayTalkPrefix(uint8_t out[8]) {
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(PLAY_TALK_PORT));
  std::memcpy(out, g_talkPrefix, sizeof(g_talkPrefix));
}

// A bad port, a port that is not playing and a port without a graph all give false; true needs a
// playing graph that reports refused input.
bool PlayPortStreamRefused(long port) {
  if (!ValidPort(port)) return false;
  const int p = PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  if (Ports().GetPortState(p) != PORT_STATE_PLAYING) return false;
  const CPlayGraph* graph = Ports().PeekPlayGraph(p);
  return graph && graph->InputRefused();
}

}  // namespace playsdk

using playsdk::CPlayGraph;
using playsdk::kPlayLogError;
using playsdk::kPlayLogInfo;
using playsdk::Ports;

// Takes the lowest free port, starting at PLAY_FIRST_FREE_PORT; lower numbers are never handed
// out. Testing and marking happen under one lock, so two threads cannot get the same port. Returns
// 0 when none is left.
int PLAY_GetFreePort(long* outPort) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_GetFreePort.");
  if (!outPort) return 0;
  for (int port = PLAY_FIRST_FREE_PORT; port < PLAY_PORT_COUNT; ++port) {
    std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(port));
    if (Ports().GetPortState(port) == PORT_STATE_FREE) {
      Ports().SetPortState(port, PORT_STATE_ALLOCATED);
      *outPort = port;
      return 1;
    }
  }
  return 0;
}

// Works from any state, and releasing a port that is already free still returns 1.
int PLAY_ReleasePort(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_ReleasePort.port:%d", port);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  // A released port owns no sound any more.
  Ports().ClearSoundPort(port);
  Ports().RemoveShareSoundPort(port);
  if (Ports().GetPortState(p) != PORT_STATE_FREE) Ports().SetPortState(p, PORT_STATE_FREE);
  return 1;
}

int PLAY_OpenStream(long port, const uint8_t* header, int headerSize, int poolSize) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_OpenStream.port:%d,buf:%p,size:%d, poolsize:%d", port, header, headerSize,
           poolSize);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  const int32_t state = Ports().GetPortState(p);
  // States are compared by numeric order, so the order of the constants matters: the opened state
  // and those above it refuse another open.
  if (state >= PORT_STATE_STREAM_OPENED) {
    PLAY_LOG(kPlayLogError, "already in used.port:%d", port);
    return 0;
  }
  CPlayGraph* graph = Ports().GetPlayGraph(p);
  if (!graph->OpenStream(poolSize)) {
    PLAY_LOG(kPlayLogError, "open stream failed.port:%d", port);
    // A failed open also gives up the port and its graph, so a caller who got it from
    // PLAY_GetFreePort no longer holds it.
    Ports().SetPortState(p, PORT_STATE_FREE);
    return 0;
  }
  Ports().SetPortState(p, PORT_STATE_STREAM_OPENED);
  return 1;
}

int PLAY_CloseStream(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_CloseStream.port:%d", port);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  const int32_t state = Ports().GetPortState(p);
  if (state == PORT_STATE_FREE) {
    PLAY_LOG(kPlayLogError, "closed state.port:%d", port);
    return 0;
  }
  CPlayGraph* graph = Ports().GetPlayGraph(p);
  if (state == PORT_STATE_PLAYING) graph->Stop();
  // PLAY_StopSoundShare refuses to work in exclusive mode, hence the test. Its result is ignored,
  // since a port outside the shared list simply has nothing to stop.
  if (!Ports().IsSoundMode() && Ports().IsShareSoundMode()) PLAY_StopSoundShare(port);
  // A closed port keeps no exclusive sound either.
  if (Ports().GetSoundPort() == port) {
    graph->StopSound();
    Ports().ClearSoundPort(port);
  }
  graph->CloseStream();
  // Comes last because it destroys the graph used above. It also makes the port available to
  // PLAY_GetFreePort again.
  Ports().SetPortState(p, PORT_STATE_FREE);
  return 1;
}

// Can be called before PLAY_OpenStream: the graph created here is the one the open will use, as
// long as the port is not set free in between.
int PLAY_SetStreamOpenMode(long port, int mode) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_SetStreamOpenMode.port:%d,streammode:%d", port, mode);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  if (Ports().GetPortState(p) >= PORT_STATE_PLAYING) {
    PLAY_LOG(kPlayLogError, "already in used.port:%d", port);
    return 0;
  }
  return Ports().GetPlayGraph(p)->SetStreamOpenMode(mode);
}

int PLAY_Play(long port, void* window) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_Play.port:%d, hwnd:%p", port, window);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  const int32_t state = Ports().GetPortState(p);
  if (state < PORT_STATE_STREAM_OPENED) {
    PLAY_LOG(kPlayLogError, "error port state.port:%d", port);
    return 0;
  }
  const int result = Ports().GetPlayGraph(p)->Play(window);
  // Any result but 1 leaves the state as it was, so an opened port can try again.
  if (result == 1) Ports().SetPortState(p, PORT_STATE_PLAYING);
  return result;
}

// Only a playing port can be stopped, so a second call in a row returns 0. The graph is kept for a
// later PLAY_CloseStream, and the sound bookkeeping is not touched.
int PLAY_Stop(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_Stop.port:%d", port);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  if (Ports().GetPortState(p) != PORT_STATE_PLAYING) return 0;
  Ports().GetPlayGraph(p)->Stop();
  Ports().SetPortState(p, PORT_STATE_STOPPED);
  return 1;
}

// There is no state test: any valid port returns 1, and its graph is created if needed.
int PLAY_Pause(long port, int pause) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_Pause.port:%d, pause:%d", port, pause);
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  Ports().GetPlayGraph(p)->Pause(pause);
  return 1;
}

int PLAY_InputData(long port, unsigned char* data, int len) {
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  if (Ports().GetPortState(p) != PORT_STATE_PLAYING) return 0;
  CPlayGraph* graph = Ports().GetPlayGraph(p);
  if (port == PLAY_TALK_PORT) {
    // The block length goes in low byte first: 320 is 0x0140, so byte 6 becomes 0x40 and byte 7
    // becomes 0x01. Two bytes can express at most 65535.
    playsdk::g_talkPrefix[6] = static_cast<uint8_t>(len & 0xFF);
    playsdk::g_talkPrefix[7] = static_cast<uint8_t>((len >> 8) & 0xFF);
    // Header and block are two inputs under one hold of the port lock, so no other caller's data
    // can land between them. The caller gets the result for the block.
    graph->InputData(playsdk::g_talkPrefix, sizeof(playsdk::g_talkPrefix));
  }
  return graph->InputData(data, len);
}

int PLAY_SnapPicture(long port, const char* path, int type) {
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  // The port state is not tested, so the answer for a port that is not playing is up to the graph.
  return Ports().GetPlayGraph(p)->SnapPicture(path, type);
}

int PLAY_QueryInfo(long port, int cmd, char* buf, int bufLen, int* retLen) {
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  return Ports().GetPlayGraph(p)->QueryInfo(cmd, buf, bufLen, retLen);
}

// Takes exclusive sound over from whichever port has it. The old port is stopped before this one
// is locked, because holding both locks could deadlock two threads swapping, say, ports 3 and 5.
int PLAY_PlaySound(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_PlaySound.port:%d", port);
  if (!playsdk::ValidPort(port)) return 0;
  if (Ports().IsShareSoundMode()) {
    PLAY_LOG(kPlayLogError, "now is sharesound mode.");
    return 0;
  }
  PLAY_StopSound();  // locks and unlocks the other port before this one is locked
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  Ports().SetSoundPort(port);
  return Ports().GetPlayGraph(p)->PlaySound();
}

int PLAY_StopSound() {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_StopSound.");
  if (Ports().IsShareSoundMode()) {
    PLAY_LOG(kPlayLogError, "now is sharesound mode.");
    return 0;
  }
  // Without an exclusive port there is nothing to stop, and the -1 must not reach the lock array
  // as an index.
  const long port = Ports().GetSoundPort();
  if (port == -1) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  Ports().SetSoundPort(-1);
  return Ports().GetPlayGraph(p)->StopSound();
}

int PLAY_PlaySoundShare(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_PlaySoundShare.port:%d", port);
  if (!playsdk::ValidPort(port)) return 0;
  if (Ports().IsSoundMode()) {
    PLAY_LOG(kPlayLogError, "now is sound mode.");
    return 0;
  }
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  // Joining twice counts as success and does not start the graph's sound again.
  if (Ports().IsShareSoundPort(port)) {
    PLAY_LOG(kPlayLogError, "port is already included.port:%d", port);
    return 1;
  }
  const int result = Ports().GetPlayGraph(p)->PlaySound();
  // The port is listed only once its sound has started, so a failed start cannot switch the table
  // into shared mode.
  if (result == 1) Ports().AddShareSoundPort(port);
  return result;
}

int PLAY_StopSoundShare(long port) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_StopSoundShare.port:%d", port);
  if (Ports().IsSoundMode()) {
    PLAY_LOG(kPlayLogError, "now is sound mode.");
    return 0;
  }
  if (!playsdk::ValidPort(port)) return 0;
  const int p = playsdk::PortIndex(port);
  std::lock_guard<std::recursive_mutex> lock(Ports().GetPortMutex(p));
  if (!Ports().IsShareSoundPort(port)) {
    PLAY_LOG(kPlayLogError, "port is not included.port:%d", port);
    return 0;
  }
  const int result = Ports().GetPlayGraph(p)->StopSound();
  // If the graph does not report 1, the port stays listed and shared mode stays on.
  if (result == 1) Ports().RemoveShareSoundPort(port);
  return result;
}

int PLAY_OpenAudioRecord(PlayAudioRecordCallback callback, int bitsPerSample, int sampleRate, int blockLength,
                         int reserved, void* user) {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_OpenAudioRecord.proccb:%p, bits:%d, fre:%d, length:%d",
           reinterpret_cast<void*>(callback), bitsPerSample, sampleRate, blockLength);
  // Recording belongs to no port, so no port lock or state is involved; PLAY_CloseAudioRecord
  // reaches the same recorder through Instance.
  return playsdk::CAudioRecorder::Instance().Open(callback, 1, bitsPerSample, sampleRate, blockLength, user);
}

int PLAY_CloseAudioRecord() {
  PLAY_LOG(kPlayLogInfo, "Enter PLAY_CloseAudioRecord.");
  return playsdk::CAudioRecorder::Instance().Close();
}
