// A download reply (FileData) as the gateway sends it, written by the file
// transfers into a cache folder for each kind of download: the whole-file
// form (count and length announced by the reply), the whole file of a known
// length, and a sliced download. Whatever the reply holds, no slice lands
// outside its place: the local file never grows past the file's length, and
// a download is done only with every slice written.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "messaging/session/KWFileTransfers.h"
#include "messaging/wire/Message.h"

namespace {

using messaging::session::KWDownloadStep;
using messaging::session::KWFileRecord;
using messaging::session::KWFileTransfers;

constexpr uint32_t kPiece = 16;
constexpr uint64_t kKnownLength = 5 * kPiece + 3;

const std::string& cacheFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/fuzz-messaging-slices-XXXXXX";
    return std::string(mkdtemp(name) ? name : ".");
  }();
  return folder;
}

void check(KWFileRecord record, const messaging::wire::FileData& reply) {
  KWFileTransfers transfers(cacheFolder());
  const std::string path = transfers.localPath(record.fileId);
  ::unlink(path.c_str());
  const KWDownloadStep step = transfers.writeDownload(record, reply);
  struct stat written {};
  const bool exists = ::stat(path.c_str(), &written) == 0;
  if (step.outcome == KWDownloadStep::Outcome::Refused && exists && record.kind == KWFileRecord::Kind::WholeDownload)
    std::abort();  // a refused whole file writes nothing
  if (exists && !record.limitFromReply && static_cast<uint64_t>(written.st_size) > record.fileLength) std::abort();
  if (step.outcome == KWDownloadStep::Outcome::Done && record.writtenCount != record.limit) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto reply =
      messaging::wire::parse<messaging::wire::FileData>(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply.ok()) return 0;
  KWFileRecord announced;
  announced.kind = KWFileRecord::Kind::WholeDownload;
  announced.fileId = "announced";
  announced.piecesize = kPiece;
  announced.limitFromReply = true;
  check(announced, *reply.message);

  KWFileRecord known = announced;
  known.fileId = "known";
  known.limitFromReply = false;
  known.fileLength = kKnownLength;
  known.limit = KWFileTransfers::limitFor(kKnownLength, kPiece);
  known.written.assign(known.limit, false);
  check(known, *reply.message);

  KWFileRecord sliced = known;
  sliced.kind = KWFileRecord::Kind::SlicedDownload;
  sliced.fileId = "sliced";
  check(sliced, *reply.message);
  return 0;
}
