// Benchmarks of the sample flow: the talk's A-law frame of one 1,024-byte
// block of 16-bit PCM beside FFmpeg's pcm_alaw encoder on the same samples,
// and the organisation XML of 10,000 channels turned into dictionaries by
// XMLParser beside pugixml's parse of the same text, the event parser alone
// and expat alone under both. Run:
//   cmake --build build --target bench_samples && build/bench/samples/bench_samples
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <expat.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/samples/TalkManager.h"
#include "app/samples/XMLParser.h"

namespace {

constexpr int kBlockBytes = 1024;
constexpr int kSamples = kBlockBytes / 2;

std::vector<uint8_t> SpeechLikeBlock() {
  std::vector<uint8_t> pcm(kBlockBytes);
  for (int i = 0; i < kSamples; ++i) {
    const auto s = static_cast<int16_t>(12000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.9));
    pcm[2 * i] = static_cast<uint8_t>(s & 0xFF);
    pcm[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
  return pcm;
}

void BM_TalkFrameALaw(benchmark::State& state) {
  const auto pcm = SpeechLikeBlock();
  uint8_t frame[app::samples::TalkManager::kFrameBufferBytes];
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::samples::TalkManager::buildFrame(pcm.data(), kBlockBytes, frame));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBlockBytes);
}
BENCHMARK(BM_TalkFrameALaw);

void BM_FfmpegPcmALaw(benchmark::State& state) {
  const auto pcm = SpeechLikeBlock();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->sample_rate = 8000;
  av_channel_layout_default(&ctx->ch_layout, 1);
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    state.SkipWithError("pcm_alaw did not open");
    return;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_S16;
  frame->nb_samples = kSamples;
  av_channel_layout_default(&frame->ch_layout, 1);
  av_frame_get_buffer(frame, 0);
  AVPacket* packet = av_packet_alloc();
  for (auto _ : state) {
    std::copy(pcm.begin(), pcm.end(), frame->data[0]);
    avcodec_send_frame(ctx, frame);
    avcodec_receive_packet(ctx, packet);
    benchmark::DoNotOptimize(packet->data);
    av_packet_unref(packet);
  }
  state.SetBytesProcessed(state.iterations() * kBlockBytes);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}
BENCHMARK(BM_FfmpegPcmALaw);

// 2,500 devices of two units with two channels each: 10,000 channels.
const std::string& OrganisationXml() {
  static const std::string xml = [] {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Organization>\n\t<Devices>\n";
    int channel = 0;
    for (int d = 0; d < 2500; ++d) {
      const std::string id = std::to_string(1000001 + d);
      text += "\t\t<Device id=\"" + id + "\" type=\"65537\" name=\"Camera " + id + "\" status=\"1\">\n";
      for (int u = 0; u < 2; ++u) {
        text += "\t\t\t<UnitNodes type=\"1\" index=\"" + std::to_string(u) + "\" channelnum=\"2\">\n";
        for (int c = 0; c < 2; ++c, ++channel)
          text += "\t\t\t\t<Channel id=\"" + id + "$1$0$" + std::to_string(u * 2 + c + 1) + "\" name=\"Channel " +
                  std::to_string(channel) + "\" status=\"1\" rights=\"1\" />\n";
        text += "\t\t\t</UnitNodes>\n";
      }
      text += "\t\t</Device>\n";
    }
    return text + "\t</Devices>\n</Organization>\n";
  }();
  return xml;
}

// The parse itself, on this thread: what the background queue runs.
void BM_XMLParserOrganisation(benchmark::State& state) {
  const std::string& xml = OrganisationXml();
  for (auto _ : state) {
    auto parser = app::samples::XMLParser::make();
    parser->setParser(std::make_shared<kit::XmlEventParser>(xml));
    parser->startParser();
    benchmark::DoNotOptimize(parser->parsedData);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_XMLParserOrganisation)->Unit(benchmark::kMillisecond);

// The event parser alone, with a delegate that only counts.
class Counting : public kit::XmlParserDelegate {
 public:
  void didStartElement(kit::XmlEventParser&, const std::string&, const kit::XmlAttributes& a) override { n += a.size(); }
  void didEndElement(kit::XmlEventParser&, const std::string&) override { ++n; }
  void parserFoundCharacters(kit::XmlEventParser&, std::string_view c) override { n += c.size(); }
  size_t n = 0;
};

void BM_EventParserOrganisation(benchmark::State& state) {
  const std::string& xml = OrganisationXml();
  for (auto _ : state) {
    kit::XmlEventParser parser(xml);
    Counting counting;
    parser.setDelegate(&counting);
    benchmark::DoNotOptimize(parser.parse());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_EventParserOrganisation)->Unit(benchmark::kMillisecond);

// expat itself over the same text, no handler set: the floor under the
// event parser and XMLParser, which both run on it.
void BM_ExpatOrganisation(benchmark::State& state) {
  const std::string& xml = OrganisationXml();
  for (auto _ : state) {
    XML_Parser expat = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(expat, xml.data(), static_cast<int>(xml.size()), XML_TRUE));
    XML_ParserFree(expat);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_ExpatOrganisation)->Unit(benchmark::kMillisecond);

void BM_PugixmlOrganisation(benchmark::State& state) {
  const std::string& xml = OrganisationXml();
  for (auto _ : state) {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(xml.data(), xml.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK(BM_PugixmlOrganisation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
