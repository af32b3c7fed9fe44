#pragma once
// A gateway key pair made at run time with openssl (no key is ever committed):
// the certificate in DER for the client, the private key in PEM for the
// gateway stand-in, and a PKCS#12 copy for tests that decipher in process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace messaging::transport::testing {

struct GatewayKeys {
  std::filesystem::path dir;
  std::filesystem::path certificate;  // DER
  std::filesystem::path privateKey;   // PEM
  std::filesystem::path pkcs12;       // pass phrase kPkcs12Pass
  static constexpr const char* kPkcs12Pass = "test";

  // Makes the pair in `dir` (bits 1024 or 2048; days of validity from now).
  static GatewayKeys make(const std::filesystem::path& dir, int bits = 1024, int days = 2) {
    GatewayKeys k{dir, dir / "gateway.der", dir / "gateway-key.pem", dir / "gateway.p12"};
    std::filesystem::create_directories(dir);
    const std::string d = dir.string();
    const std::string cmd = "cd '" + d + "' && openssl req -x509 -newkey rsa:" + std::to_string(bits) +
                            " -nodes -keyout gateway-key.pem -out gateway.pem -days " + std::to_string(days) +
                            " -subj /CN=gateway 2>/dev/null && openssl x509 -in gateway.pem -outform DER -out "
                            "gateway.der && openssl pkcs12 -export -inkey gateway-key.pem -in gateway.pem -passout "
                            "pass:" + kPkcs12Pass + " -out gateway.p12";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return k;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

}  // namespace messaging::transport::testing
