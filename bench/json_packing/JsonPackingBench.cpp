// The JSON channels' packing of long documents (zlib, then Base64, above
// 32,768 bytes) and its undoing with the parse, beside zlib and Base64 on
// their own over the same text: MB/s of the JSON text. A document of about
// 1 MB of device records, as a long device or record list reply is.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_LargeMessage.h"

namespace {

// Builds the same text each time, as every value depends only on the record's index. The styled
// writer adds line breaks and indentation, which count towards the text's size and compress well.
std::string DocumentText() {
  Json::Value doc;
  doc["method"] = "dev.list";
  for (int i = 0; i < 8000; ++i) {
    Json::Value d;
    d["DevID"] = "dev" + std::to_string(i);
    d["Name"] = "Camera " + std::to_string(i) + " at the north gate";
    d["Channels"] = i % 16 + 1;
    d["Online"] = i % 3 != 0;
    d["Address"] = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    // JsonCpp creates the params object and the devices array on first access, so neither needs
    // setting up before the loop.
    doc["params"]["devices"].append(d);
  }
  return Json::StyledWriter().write(doc);
}

// The text is built on the first call and kept, so all benchmarks here work on, and compute their
// rates from, the same string.
const std::string& Text() {
  static const std::string text = DocumentText();
  return text;
}

// The packed text with the three values that packLargeText reports about it. unpackLargeText needs
// them all back, so they must travel with the text.
struct Packed {
  std::string text;
  int32_t type = 0;
  // Size of the plain text in bytes; BM_Base64AndInflateAlone sizes its output buffer from it.
  int32_t beforeCompress = 0;
  int32_t beforeBase64 = 0;
};

// Works on a copy of the shared text because packLargeText replaces its argument in place. That
// copy is part of the time BM_Pack measures.
Packed Pack() {
  Packed p{Text()};
  cfl::packLargeText(p.text, p.type, p.beforeCompress, p.beforeBase64);
  return p;
}

void BM_Pack(benchmark::State& state) {
  for (auto _ : state) {
    Packed p = Pack();
    benchmark::DoNotOptimize(p.text.data());
  }
  // The rate counts bytes of JSON text, not of packed output, so that the figures of all these
  // benchmarks can be set side by side.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

void BM_ZlibAndBase64Alone(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // The length goes into compress as the buffer's capacity, the worst case by compressBound, and
    // comes out as the bytes really written. Base64 then encodes only those, not the unused tail
    // of the vector.
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> packed(length);
    compress(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    std::string out = cfl::base64Encode(packed.data(), length);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibAndBase64Alone)->Unit(benchmark::kMillisecond);

void BM_ZlibAlone(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::vector<Bytef> packed(length);
    compress(packed.data(), &length, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    benchmark::DoNotOptimize(packed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond);

// Compresses once before the loop, so only the encoding is timed. Its input is the smaller zlib
// output, yet the rate is still given over the JSON text.
void BM_Base64EncodeAlone(benchmark::State& state) {
  uLongf length = compressBound(static_cast<uLong>(Text().size()));
  std::vector<Bytef> packed(length);
  compress(packed.data(), &length, reinterpret_cast<const Bytef*>(Text().data()), static_cast<uLong>(Text().size()));
  for (auto _ : state) {
    std::string out = cfl::base64Encode(packed.data(), length);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Base64EncodeAlone)->Unit(benchmark::kMillisecond);

// Unpacking includes the parse into a JSON value, as a receiver does.
void BM_UnpackAndParse(benchmark::State& state) {
  const Packed p = Pack();
  for (auto _ : state) {
    Json::Value value;
    const int32_t rc = cfl::unpackLargeText(value, p.text.c_str(), static_cast<int32_t>(p.text.size()), p.type,
                                            p.beforeCompress, p.beforeBase64);
    // Leaving at the first failure keeps a broken unpack from being timed as a fast one.
    if (rc != 0) return state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_UnpackAndParse)->Unit(benchmark::kMillisecond);

// Undoes the packing by hand and without the parse. It does not look at the type and relies on the
// document being well above the packing threshold, so that the text really is Base64 over zlib.
void BM_Base64AndInflateAlone(benchmark::State& state) {
  const Packed p = Pack();
  for (auto _ : state) {
    std::vector<uint8_t> packed(cfl::base64DecodedCapacity(p.text.size()));
    // The return value is the number of decoded bytes, which uncompress needs as its input length;
    // the vector itself is sized by capacity and may be longer.
    const int m = cfl::base64Decode(p.text.c_str(), packed.data());
    // A zlib stream does not state its unpacked size, so the size recorded at packing is used for
    // the buffer.
    std::vector<Bytef> plain(static_cast<size_t>(p.beforeCompress));
    uLongf length = static_cast<uLongf>(plain.size());
    uncompress(plain.data(), &length, packed.data(), static_cast<uLong>(m));
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_Base64AndInflateAlone)->Unit(benchmark::kMillisecond);

// Parses the plain text alone, the share of BM_UnpackAndParse that is neither Base64 nor zlib.
void BM_ParseAlone(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    Json::Value value;
    Json::Reader().parse(text.data(), text.data() + text.size(), value, true);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
