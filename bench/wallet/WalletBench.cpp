// A balancePay round trip to the gateway stand-in, built, enciphered, signed
// and sent by the wallet's transport, beside a bare kit/net POST of the same
// bytes with the same headers. The stand-in does the same work for both (it
// checks the signature, deciphers the password and refuses to pay an order
// twice), so the difference is what the wallet adds on the way out.
#include <benchmark/benchmark.h>

#include <memory>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "wallet/core/GatewayServices.h"
#include "wallet/core/QVCrypto.h"
#include "wallet/core/QvoPaySingleton.h"
#include "wallet/core/tests/GatewayProcess.h"

namespace {

using namespace wallet;
using testing::DemoMember;

constexpr std::chrono::seconds kReplyLimit{10};

// One stand-in for the whole run, with one order already paid.
struct Stage {
  Stage() {
    auto& s = QvoPaySingleton::sharedQvoPaySingleton();
    s.memberId = DemoMember::kMemberId;
    s.partnerToken = DemoMember::kPartner;
    s.secretKey = DemoMember::kSignKey;
    s.secretKeyForDES = DemoMember::kCipherKey;
    s.requestURL = gateway.url();
    s.body = R"({"memberId":"880001","orderAmount":"1.00","orderDescribe":"bench"})";
    s.sign = QVMD5::md5HexDigest(s.body + DemoMember::hostKey());
    bool done = false;
    CreateOrder_DAL::CreateOrder(
        [&](const GatewayReply& r) {
          orderId = r ? (*r)["mergeId"].textOr("") : "";
          done = true;
        },
        [&](const kit::net::HttpError&) { done = true; });
    kit::RunLoop::main().runUntil([&] { return done; }, kReplyLimit);
    // Paid once: every later balancePay is checked and refused the same way.
    QvoPayBaseRequest::send(balancePay(), {}, {});
    kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(500));
  }
  kit::Value balancePay() const {
    kit::Value body = gateway::body(service::kBalancePay);
    body.set("orderId", orderId);
    body.set("payerId", DemoMember::kMemberId);
    body.set("payPassword", gateway::encipher(DemoMember::kPayPassword).value_or(""));
    body.set("payAmount", "1.00");
    return body;
  }
  testing::GatewayProcess gateway;
  std::string orderId;
};

Stage& stage() {
  static Stage s;
  return s;
}

void BM_SignedBalancePay(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) {
    bool done = false;
    QvoPayBaseRequest::send(
        s.balancePay(), [&](const GatewayReply&) { done = true; }, [&](const kit::net::HttpError&) { done = true; });
    kit::RunLoop::main().runUntil([&] { return done; }, kReplyLimit);
  }
}
BENCHMARK(BM_SignedBalancePay)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_BarePostOfTheSameBytes(benchmark::State& state) {
  Stage& s = stage();
  const GatewayRequest request = QvoPayBaseRequest::signedRequest(s.balancePay());
  kit::net::HttpSession session(kit::net::SessionConfig{.validateStatus = false});
  for (auto _ : state) {
    bool done = false;
    session.postJson(s.gateway.url(), request.body, request.headers, [&](const kit::net::HttpResult&) { done = true; });
    kit::RunLoop::main().runUntil([&] { return done; }, kReplyLimit);
  }
}
BENCHMARK(BM_BarePostOfTheSameBytes)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_TransportOfPreparedBytes(benchmark::State& state) {
  Stage& s = stage();
  const GatewayRequest request = QvoPayBaseRequest::signedRequest(s.balancePay());
  for (auto _ : state) {
    bool done = false;
    QvoPayBaseRequest::QvoPayBaseRequest_withParameters(
        request, [&](const GatewayReply&) { done = true; }, [&](const kit::net::HttpError&) { done = true; });
    kit::RunLoop::main().runUntil([&] { return done; }, kReplyLimit);
  }
}
BENCHMARK(BM_TransportOfPreparedBytes)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// What the wallet adds, alone: building, enciphering and signing one body.
void BM_BuildEncipherAndSign(benchmark::State& state) {
  Stage& s = stage();
  for (auto _ : state) benchmark::DoNotOptimize(QvoPayBaseRequest::signedRequest(s.balancePay()));
}
BENCHMARK(BM_BuildEncipherAndSign)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
