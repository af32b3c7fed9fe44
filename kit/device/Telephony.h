#pragma once
// Telephony: what the phone knows about its cellular radio, namely the radio
// access technology of the current data connection and the carrier of the SIM.
//
// TelephonyNetworkInfo is the interface the reporter and other callers read;
// the process has one shared instance (shared()), which tests or the host may
// replace. The system one reports what this Linux machine can tell: there is no
// cellular radio we can ask, so it names no technology and no carrier. The
// scripted one is set by hand and announces a technology change the way the
// phone does, by posting kRadioAccessTechnologyDidChange on the default
// notification centre, on the thread that made the change. All members are safe
// from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kit::device {

// Radio access technology names, as the phone reports them.
inline const std::string CTRadioAccessTechnologyGPRS = "CTRadioAccessTechnologyGPRS";
inline const std::string CTRadioAccessTechnologyEdge = "CTRadioAccessTechnologyEdge";
inline const std::string CTRadioAccessTechnologyWCDMA = "CTRadioAccessTechnologyWCDMA";
inline const std::string CTRadioAccessTechnologyHSDPA = "CTRadioAccessTechnologyHSDPA";
inline const std::string CTRadioAccessTechnologyHSUPA = "CTRadioAccessTechnologyHSUPA";
inline const std::string CTRadioAccessTechnologyCDMA1x = "CTRadioAccessTechnologyCDMA1x";
inline const std::string CTRadioAccessTechnologyCDMAEVDORev0 = "CTRadioAccessTechnologyCDMAEVDORev0";
inline const std::string CTRadioAccessTechnologyCDMAEVDORevA = "CTRadioAccessTechnologyCDMAEVDORevA";
inline const std::string CTRadioAccessTechnologyCDMAEVDORevB = "CTRadioAccessTechnologyCDMAEVDORevB";
inline const std::string CTRadioAccessTechnologyeHRPD = "CTRadioAccessTechnologyeHRPD";
inline const std::string CTRadioAccessTechnologyLTE = "CTRadioAccessTechnologyLTE";

// Posted (no object, no user information) when the current radio access
// technology changes.
inline const std::string kRadioAccessTechnologyDidChange = "CTRadioAccessTechnologyDidChangeNotification";

// The SIM's carrier.
struct Carrier {
  std::optional<std::string> carrierName;
  std::optional<std::string> mobileCountryCode;
  std::optional<std::string> mobileNetworkCode;
};

class TelephonyNetworkInfo {
 public:
  virtual ~TelephonyNetworkInfo() = default;

  // The technology of the current cellular data connection; nothing when there
  // is no cellular connection or no radio.
  virtual std::optional<std::string> currentRadioAccessTechnology() const = 0;
  // The carrier of the SIM; nothing without one.
  virtual std::optional<Carrier> subscriberCellularProvider() const = 0;

  // The process-wide instance: the one installed by setShared(), else a
  // SystemTelephonyNetworkInfo.
  static std::shared_ptr<TelephonyNetworkInfo> shared();
  // Installs an instance; nullptr goes back to the system one.
  static void setShared(std::shared_ptr<TelephonyNetworkInfo> info);
};

// This machine's telephony: a desktop has no cellular radio to ask, so neither
// a technology nor a carrier.
class SystemTelephonyNetworkInfo final : public TelephonyNetworkInfo {
 public:
  std::optional<std::string> currentRadioAccessTechnology() const override { return std::nullopt; }
  std::optional<Carrier> subscriberCellularProvider() const override { return std::nullopt; }
};

// Set by hand (tests, demos).
class ScriptedTelephonyNetworkInfo final : public TelephonyNetworkInfo {
 public:
  std::optional<std::string> currentRadioAccessTechnology() const override;
  std::optional<Carrier> subscriberCellularProvider() const override;

  // Sets the technology and, when it differs from the previous one, posts
  // kRadioAccessTechnologyDidChange on the calling thread.
  void setCurrentRadioAccessTechnology(std::optional<std::string> technology);
  void setSubscriberCellularProvider(std::optional<Carrier> carrier);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> technology_;
  std::optional<Carrier> carrier_;
};

}  // namespace kit::device
