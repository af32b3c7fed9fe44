#pragma once
// UrlHandOver: what the desktop does with an address the application hands to
// the system, so that every hand-over has an effect the user sees.
//
// Web addresses (http, https) and the phone's map and store addresses (maps:,
// itms-apps:, turned into their web form) open in the desktop's browser, and
// mail addresses (mailto:, with only their recipients, subject and body) in
// its mail program: xdg-open is started as a child process with the address
// as its one argument, no shell between, and nothing else is ever given to it.
// A notice on the key window says what happened: the page opened in the
// browser or the mail handed to the mail program (or that the opener could not
// be started). What a desktop has no application for (calls, texts, the
// phone's settings) is said to be impossible here, never as if it had
// happened, as is any other application of the phone, named by its scheme; a
// refused address, that nothing can open it. Installed by the desktop host;
// main thread only (the children are waited for on threads of their own).
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kit::render {

class UrlHandOver {
 public:
  // How long a notice stays.
  static constexpr double kNoticeSeconds = 2.0;
  // The program that opens web and mail addresses on the desktop (it starts
  // the browser or the mail program the user chose).
  static inline const char* const kBrowserOpener = "xdg-open";

  // Starts a program (argv[0] looked up on PATH) without a shell; false when
  // it cannot be started.
  using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

  // Installs the hand-over on the application.
  static void install();
  // What the hand-over does with one address.
  static void handOver(const std::string& url, bool opened);

  // The web address a browser is given for url; empty when url is not one a
  // browser should open.
  static std::string browserAddress(const std::string& url);
  // The address the desktop's opener is given for url (a web address, or a
  // mail address with only its recipients, subject and body); empty when the
  // desktop has nothing to open it.
  static std::string desktopAddress(const std::string& url);
  // A notice: what happened, on one line, and the address it concerns, drawn
  // whole beneath it (wrapped however long it is).
  struct Notice {
    std::string text;
    std::string address;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  // The notice shown for url (launched: whether the opener was started).
  static Notice noticeFor(const std::string& url, bool opened, bool launched);

  // The program starter (replaced by tests only to see a failed start).
  static void setLauncher(Launcher launcher);
  // Starts argv as a child process and waits for it on a thread of its own.
  static bool launchChild(const std::vector<std::string>& argv);
  // Waits until every child started so far has ended, or the time-out; false
  // on the time-out.
  static bool waitForChildren(std::chrono::milliseconds timeout);
};

}  // namespace kit::render
