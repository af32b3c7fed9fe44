#pragma once
// AmrStreamReader: where the frames of one sound track's AMR stream begin,
// payload after payload, read from the storage format itself.
//
// A source may end a sound record inside a frame and begin the next record
// of the track with the frame's rest; a record may be lost, damaged, come
// twice or late, or the port may open or play again in the middle of the
// stream. So where the next frame begins is never assumed: the reader knows
// it only where the bytes before it were read in step, and checks it against
// the format (each frame's header has fixed bits and a type that gives its
// size, its last byte fixed padding). The states:
//
//   Lost      where the next frame begins is not known (the open, a stop, a
//             payload no reading of the format could place, whose last
//             bytes are held)
//   Between   the last payload ended where a frame ended
//   Cut       the last payload ended inside a frame, whose start is kept
//   Skipping  the same, its start let go: its rest is still to come
//
// Each payload is read from the place the last one leaves (in step) where
// the source's numbers prove it the continuation (Join::Continues) and its
// bytes agree, or where the track's payloads have all ended where a frame
// ended, one of them where a speech frame ended (such a source begins each
// record with a frame, wherever the way breaks; an end in a pause of
// one-byte no-data frames shows nothing of where a source cuts), and valid
// frames cover the payload from its start, the first marked good. Otherwise
// where its frames begin is searched: every place in its first 32 bytes
// from which a chain of valid frames, each marked good as a source marks
// what it writes, covers the payload exactly, the bytes before it the rest
// of a longer frame (its padding kept), is a reading; a reading that another
// goes through after three frames of its own is set aside, and on a track
// that has carried speech of one mode alone, one that another goes through
// after frames of that mode into a frame of that mode (the frame a break
// cuts is of that mode too, shorter than they are); of those left, only the
// frames from where they all agree are heard. A payload that may lie inside
// one frame (up to 30 bytes, or 31 ending in a 12.2 kbit/s frame's padding)
// may hold no frame start at all, so no reading of it is taken: its last
// bytes are held, and searched joined to the next payload where the numbers
// prove that one its continuation and it is shorter than a frame (the frames
// that end in it are heard). Nothing else the track carried proves
// where the frames of a payload after a break begin: the frame the break cut
// may be of another mode, or speech after a pause. So no byte is ever heard
// as a frame where the format allows another reading (but where a track's
// first change to a longer mode falls in a break, or a source that cuts
// frames has, by chance, ended all its payloads since the open or the stop
// where a frame ended, one of them after a speech frame), and a frame the
// format cannot place is let go. A cut frame is completed only from payloads
// that the numbers prove its continuation and whose bytes agree. A payload
// shorter than the rest of the frame the last one cut is read as that rest:
// nothing in it is heard unless the numbers prove it that rest.
//
// Decides and hands on; it decodes nothing. Its owner (the audio decode
// stage, one per track) serialises its use.
#include <cstdint>
#include <optional>

#include "platform/play/AudioDecode/AmrStorage.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"

namespace playsdk {

// Receives the whole frames of a payload in order (the file header is not
// handed on). `bytes` lives until the call returns.
class AmrFrameSink {
 public:
  virtual ~AmrFrameSink() = default;
  virtual void OnFrame(const uint8_t* bytes, uint32_t size) = 0;
};

class AmrStreamReader {
 public:
  enum class State { Lost, Between, Cut, Skipping };

  // Reads the track's next payload; `join` is what the source's numbers tell
  // of it.
  void Read(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink);
  // Play stopped: where the next frame begins is not known.
  void Reset() { *this = AmrStreamReader(); }

  State state() const { return m_state; }

  // Where a payload read without knowing where it begins is heard from: the
  // place all readings the format allows agree on, once readings outweighed
  // are set aside; none where they never agree, or where the payload may lie
  // inside one frame (unless it holds a file header). `oneMode`: the one
  // speech mode the track has carried, if so.
  static std::optional<uint32_t> Search(const uint8_t* p, uint32_t n, std::optional<uint8_t> oneMode);

  // Whether a chain of valid frames from `from` covers the payload exactly
  // (its last frame may be cut by the end); where `good`, each marked good.
  static bool CoversFrom(const uint8_t* p, uint32_t n, uint32_t from, bool good);

 private:
  // Hands a whole unit on, unless it is the file header.
  void Hand(const amr::Unit& unit, const uint8_t* bytes, AmrFrameSink& sink);
  // The one speech mode the track has carried since the open or the stop,
  // if it has carried speech of one mode alone.
  std::optional<uint8_t> OneMode() const;
  // Hands on the whole frames from `from` that end past `heardFrom`, and
  // keeps the one the end cuts.
  void ReadInStep(const uint8_t* p, uint32_t n, uint32_t from, AmrFrameSink& sink, uint32_t heardFrom = 0);
  // Hands on the frames from where the payload's readings agree; where they
  // place none, holds its last bytes.
  void ReadSearched(const uint8_t* p, uint32_t n, AmrFrameSink& sink, uint32_t heardFrom = 0);
  // Lost, with bytes held, and a payload the numbers prove their
  // continuation: searched joined to them where it is shorter than a frame.
  void ReadJoined(const uint8_t* p, uint32_t n, AmrFrameSink& sink);

  // Bytes held while Lost: as many as may lie inside one frame.
  static constexpr uint32_t kHeldBytes = amr::kLongestUnit - 1;

  State m_state = State::Lost;
  amr::Unit m_cut;                           // Cut and Skipping: the frame the last payload cut
  uint8_t m_start[amr::kLongestUnit] = {};  // Cut: its start
  uint32_t m_kept = 0;                       // Cut: its bytes held
  uint32_t m_need = 0;                       // Cut and Skipping: its bytes still to come
  // Lost: the last bytes of the track read, their place not known.
  uint8_t m_held[kHeldBytes] = {};
  uint32_t m_heldBytes = 0;
  // Whether a payload of the track has ended inside a frame since the open
  // or the last stop, and whether one has ended where a speech frame ended:
  // a source that never cuts frames begins each record with a frame,
  // wherever the way breaks.
  bool m_cutsFrames = false;
  bool m_endsWhole = false;
  // The speech modes of the frames handed on since the open or the stop,
  // and the last of them.
  enum class Modes { None, One, Several };
  Modes m_modes = Modes::None;
  std::optional<uint8_t> m_mode;
};

}  // namespace playsdk
