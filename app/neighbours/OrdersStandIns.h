#pragma once
// Least stand-ins for the order area's services that the account screens call,
// until that area is built: the wallet set-up that a login and the personal
// centre start. It only counts the set-ups asked for (tests read the count).
// Header-only; main thread only.

namespace app::neighbours {

class VTInitializeQvoPay {
 public:
  // Sets the wallet up for the logged-in user; the caller lets the object go.
  void initQvoPayWithNetWorking() { ++started(); }
  // Sets the wallet up afresh after it failed to start a payment.
  void initAgin() { ++restarted(); }
  static int& restarted() {
    static int count = 0;
    return count;
  }
  // How many set-ups were asked for in this process.
  static int& started() {
    static int count = 0;
    return count;
  }
};

}  // namespace app::neighbours
