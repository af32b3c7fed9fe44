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
//             bytes are held, or records held until a run places them)
//   Between   the last payload ended where a frame ended
//   Cut       the last payload ended inside a frame, whose start is kept
//   Skipping  the same, its start let go: its rest is still to come
//
// Each payload is read from the place the last one leaves (in step) where
// the source's numbers prove it the continuation (Join::Continues), its time
// stamp does not jump by more than the sound of the frames the last one ended
// (a frame is 20 ms; a jump shows sound lost between, whatever the numbers
// say), and its bytes agree. Otherwise where its frames begin is decided
// from evidence the format gives, over several records where one cannot:
//
//   - A run: kRunRecords records of the track in a row, nothing shown lost
//     between them (Join::Breaks: a number that steps by neither 0 nor 1, a
//     time stamp that jumps, records that are not whole frames), each
//     covered exactly by whole frames from its first byte, the first marked
//     good, and no other reading of their bytes joined (no place in the first
//     32 bytes, off those frames, from which frames marked good cover them),
//     more bytes than may lie inside one frame; the run's first record, which
//     may begin with a frame cut before it, must besides show no frame of its
//     own that a longer one's rest may be (unless three frames before it
//     outweigh that). A record is heard from its first byte once such a run
//     holds it and a record after it, and the bytes from it on allow no other
//     reading either (or may lie inside one frame, once two have come after
//     it), or once the numbers or time stamps prove it the continuation of
//     the one before: so a record's start is never taken from its own bytes
//     alone, and a record lost before one whose bytes happen to read as whole
//     frames does not place it. Until then the records are held in order,
//     kHeldRecords at most (the newest included), even one whose own bytes
//     place it; past that the oldest is read on its own as below, and a stop
//     lets them go. Where time stamps stand still and there are no numbers,
//     records are taken to come in a row as sent: that is the run's one
//     guess. What a hearing costs is bounded whatever the bytes: the run
//     keeps kRunWindow records of kRunBytes at most, and a hearing reads
//     their bytes once (what the frames from each place reach is kept for
//     it), not once for each record and place; this bounds the work alone
//     and changes no decision.
//   - A search: every place in the payload's first 32 bytes from which a
//     chain of valid frames, each marked good as a source marks what it
//     writes, covers the payload exactly, the bytes before it the rest of a
//     longer frame (its padding kept), is a reading; a reading that another
//     goes through after three frames of its own is set aside, and on a
//     track that has carried speech of one mode alone, one that another goes
//     through after frames of that mode into a frame of that mode; of those
//     left, only the frames from where they all agree are heard (where they
//     all begin at its first byte, the record is heard at once). A payload
//     that may lie inside one frame (up to 30 bytes, or 31 ending in a 12.2
//     kbit/s frame's padding) may hold no frame start at all, so no reading
//     of it is taken: its last bytes are held, and searched joined to the
//     next payload where the numbers prove that one its continuation and it
//     is shorter than a frame (the frames that end in it are heard).
//
// A cut frame is completed only from payloads that the numbers prove its
// continuation, whose time stamp agrees and whose bytes agree. A payload
// shorter than the rest of the frame the last one cut is read as that rest:
// nothing in it is heard unless the numbers prove it that rest.
//
// Decides and hands on; it decodes nothing. Its owner (the audio decode
// stage, one per track) serialises its use.
#include <cstdint>
#include <optional>
#include <vector>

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

  // Records in a row, each covered exactly by whole frames from its first
  // byte, whose bytes joined allow no other reading, that place a track.
  static constexpr uint32_t kRunRecords = 3;
  // Records held until a run places them, the newest included: what holding
  // delays sound by, at most (six records; with a frame a record, 120 ms).
  // Once a track is placed, a record whose place only a run shows waits for
  // the one after it (with a frame a record, 20 ms; 40 ms where two records
  // are shorter than 32 bytes: their bytes may lie inside one frame).
  static constexpr uint32_t kHeldRecords = 6;
  // Sound of one frame, and the time stamp's clock (VSAV: milliseconds on 16
  // bits).
  static constexpr uint32_t kFrameMs = 20;

  // Reads the track's next payload; `join` is what the source's numbers tell
  // of it, `stampMs` its time stamp where the format carries one.
  void Read(const uint8_t* p, uint32_t n, Join join, std::optional<uint16_t> stampMs, AmrFrameSink& sink);
  void Read(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink) { Read(p, n, join, std::nullopt, sink); }
  // Play stopped: where the next frame begins is not known.
  void Reset() { *this = AmrStreamReader(); }

  State state() const { return m_state; }
  // Records held, not yet heard.
  uint32_t held() const { return m_runCount - m_runHeard; }

  // Where a payload read without knowing where it begins is heard from: the
  // place all readings the format allows agree on, once readings outweighed
  // are set aside; none where they never agree, or where the payload may lie
  // inside one frame (unless it holds a file header). `oneMode`: the one
  // speech mode the track has carried, if so.
  static std::optional<uint32_t> Search(const uint8_t* p, uint32_t n, std::optional<uint8_t> oneMode);

  // Whether a chain of valid frames from `from` covers the payload exactly
  // (its last frame may be cut by the end); where `good`, each marked good.
  static bool CoversFrom(const uint8_t* p, uint32_t n, uint32_t from, bool good);

  // The sound frames of a payload covered exactly by whole frames from its
  // first byte, the first marked good; none where it is not.
  static std::optional<uint32_t> WholeFrames(const uint8_t* p, uint32_t n);
 private:
  // Over the run's bytes from `start` (a record's first byte) to their end:
  // whether no place in the first 32 bytes other than where the frames from
  // the first byte begin is a reading of the bytes (frames marked good
  // covering them, the bytes before able to end a longer frame).
  bool NoOtherReading(uint32_t start);
  // The same, for a record of `record` bytes (and those after it) that may
  // begin with a frame's rest: besides, no frame of its own in its first 32
  // bytes, after fewer than three before it, whose start the bytes before it
  // could be a longer frame's rest.
  bool BeginsWithAFrame(uint32_t start, uint32_t record);
  // Whether frames marked good cover the run's bytes from `from` to their
  // end (the last may be cut by it); kept in m_reach for the hearing.
  bool Reaches(uint32_t from);

  // Hands a whole unit on, unless it is the file header.
  void Hand(const amr::Unit& unit, const uint8_t* bytes, AmrFrameSink& sink);
  // The one speech mode the track has carried since the open or the stop,
  // if it has carried speech of one mode alone.
  std::optional<uint8_t> OneMode() const;
  // Hands on the whole frames from `from` that end past `heardFrom`, and
  // keeps the one the end cuts; the sound frames that end past `heardFrom`.
  uint32_t ReadInStep(const uint8_t* p, uint32_t n, uint32_t from, AmrFrameSink& sink, uint32_t heardFrom = 0);
  // Hands on the frames from where the payload's readings agree; where they
  // place none, holds its last bytes.
  void ReadSearched(const uint8_t* p, uint32_t n, AmrFrameSink& sink, uint32_t heardFrom = 0);
  // Lost, with bytes held, and a payload the numbers prove their
  // continuation: searched joined to them where it is shorter than a frame.
  void ReadJoined(const uint8_t* p, uint32_t n, AmrFrameSink& sink);
  // Reads a payload; the sound frames that end in it, where known.
  std::optional<uint32_t> ReadPayload(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink);
  // A payload not proven the continuation of the last one; the frames that
  // end in it, where known.
  std::optional<uint32_t> ReadInDoubt(const uint8_t* p, uint32_t n, Join join, AmrFrameSink& sink);

  // The run: the track's last records, each covered exactly by whole frames
  // from its first byte, in a row; the oldest first.
  // `linked`: the numbers or time stamps prove it the continuation of the
  // record before.
  // `placed`: its own bytes place all its frames.
  void AddToRun(const uint8_t* p, uint32_t n, bool heard, bool linked, bool placed, AmrFrameSink& sink);
  // Hears the held records a run now places.
  void HearRun(AmrFrameSink& sink);
  // Reads the held record at `index` (the oldest held) on its own.
  void LetRunRecordGo(uint32_t index, AmrFrameSink& sink);
  // Reads every held record on its own, and ends the run.
  void EndRun(AmrFrameSink& sink);
  void DropOldest();

  // Bytes held while Lost: as many as may lie inside one frame.
  static constexpr uint32_t kHeldBytes = amr::kLongestUnit - 1;
  // The run's bounds: a record longer than kLongestRunRecord is searched on
  // its own; the run keeps kRunWindow records at most, their bytes up to
  // kRunBytes (the oldest go first).
  static constexpr uint32_t kLongestRunRecord = 10 * amr::kLongestUnit;
  static constexpr uint32_t kRunWindow = 48;
  static constexpr uint32_t kRunBytes = 4 * kLongestRunRecord;

  State m_state = State::Lost;
  amr::Unit m_cut;                           // Cut and Skipping: the frame the last payload cut
  uint8_t m_start[amr::kLongestUnit] = {};  // Cut: its start
  uint32_t m_kept = 0;                       // Cut: its bytes held
  uint32_t m_need = 0;                       // Cut and Skipping: its bytes still to come
  // Lost: the last bytes of the track read, their place not known.
  uint8_t m_held[kHeldBytes] = {};
  uint32_t m_heldBytes = 0;
  // The speech modes of the frames handed on since the open or the stop,
  // and the last of them.
  enum class Modes { None, One, Several };
  Modes m_modes = Modes::None;
  std::optional<uint8_t> m_mode;
  // The last payload's time stamp, and the frames that ended in it (where
  // they are not known, as many as it has bytes: the most it can end).
  std::optional<uint16_t> m_lastStamp;
  uint32_t m_lastEnded = 0;
  // Whether the payload being read moved the time stamp by just the sound
  // of the last one.
  bool m_stampContinues = false;
  // The run, its records heard first (m_runHeard of them), then those held.
  struct RunRecord {
    uint32_t at = 0;  // in m_runBytes
    uint32_t size = 0;
    bool linked = false;  // proven the continuation of the record before
    bool placed = false;  // its own bytes place all its frames
  };
  RunRecord m_run[kRunWindow];
  uint32_t m_runCount = 0;
  uint32_t m_runHeard = 0;
  // Made at the track's first run (kRunBytes), kept until the stop.
  std::vector<uint8_t> m_runBytes;
  uint32_t m_runBytesUsed = 0;
  // A hearing's answers, by place in m_runBytes, and the places of the
  // reading being followed.
  static constexpr uint8_t kUnknown = 0, kReaches = 1, kFallsShort = 2;
  std::vector<uint8_t> m_reach;
  std::vector<uint32_t> m_chain;
};

}  // namespace playsdk
