#pragma once
// UrlHandOver: what the desktop does with an address the application hands to
// the system, so that every hand-over has an effect the user sees.
//
// Web addresses (http, https) and the store's addresses (itms-apps:, turned
// into their web form) open in the desktop's browser through xdg-open; mail
// addresses (mailto:, with only their recipients, subject and body) go to its
// mail program through xdg-email, with the files the application attached
// (xdg-email --attach). The opener is started as the desktop's child process
// (kit::ChildProcess, Owner::Desktop: no shell between, a session of its
// own), with the address as its last argument, and nothing a page chose ever
// becomes an option. The opener's answer is its exit status as reaped: 0 is
// taken; kActionFailed says that what it ran failed, which a mail program
// in its foreground may do after it had the mail, so a mail is then unknown;
// another status (or an opener that cannot start) is not taken, and an
// opener killed by a signal (never ours) has not said. One still running
// after kOpenerLimit (far longer than an opener takes to find no program) has
// not answered: a mail program it runs in its foreground may have the mail,
// so nobody can tell whether it went (Unknown) and its writer keeps it; a
// browser it runs in its foreground shows the page, which counts as opened.
// The caller may stop waiting for a hand-over (cancel): nobody can tell
// either. A hand-over is the desktop's from the start: the application never
// ends an opener or what it started, at its limit, at a cancel or at exit;
// it only stops waiting, and an opener's later end is logged, told to
// nobody. Only once the opener has answered does a notice on the key window
// say what happened (the page opened in the browser, the mail handed to the
// mail program, that nothing took it, or that nobody can tell) and the
// caller's completion learn it. At exit (leaveOpeners(), by the desktop
// host) every opener still running is left to the desktop, each said in the
// log. What a desktop has no application for (calls, texts, the phone's
// settings and maps) is said to be impossible here, never as if it had
// happened, as is any other application of the phone, named by its scheme; a
// refused address, that nothing can open it. Notices name what was opened
// (the caller's title, else the address made readable), never a
// percent-encoded address.
//
// What an opener prints (xdg-utils print the whole address, a mail's text
// included) goes to openerLog() under the data root, never to the terminal;
// the log also says when each opener started, when it was no longer waited
// for (no answer, cancelled, left at exit) and how it ended, without its
// arguments. Installed by the desktop host; main thread only (the children are
// watched by kit::ChildProcess, whose ends come back through the main run loop).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/Application.h"

namespace kit::render {

class UrlHandOver {
 public:
  // How long a notice stays.
  static constexpr double kNoticeSeconds = 2.0;
  // How long an opener may run before it counts as not answering. xdg-email
  // takes up to 7 s on a loaded machine to find that no mail program is set
  // up; one that started its program in the foreground runs as long as that
  // program does.
  static constexpr std::chrono::milliseconds kOpenerLimit{15000};
  // Past this size the opener log starts again (the old one kept as ".1").
  static constexpr std::uintmax_t kOpenerLogLimit = 1 << 20;
  // The programs that open web and mail addresses on the desktop (they start
  // the browser or the mail program the user chose); both from xdg-utils.
  static inline const char* const kBrowserOpener = "xdg-open";
  static inline const char* const kMailOpener = "xdg-email";
  // Their status for "the action failed": the program they ran (the mail
  // program or browser in their foreground, or the desktop's launcher)
  // ended with another status than 0, however long it had the address. Their
  // other failures (1 syntax, 2 a file missing, 3 no program to run, 5 a
  // file unreadable) come before any program has the address.
  static constexpr int kActionFailed = 4;

  // Installs the hand-over on the application (a desktop has none of the
  // phone's map application: its scheme is no longer installed).
  static void install();
  // What the hand-over does with one address.
  static kit::ui::Application::OpenURLCancel handOver(const std::string& url, bool opened,
                                                      const kit::ui::Application::OpenURLOptions& options,
                                                      kit::ui::Application::OpenURLCompletion done);

  // The web address a browser is given for url; empty when url is not one a
  // browser should open.
  static std::string browserAddress(const std::string& url);
  // The address the desktop's opener is given for url (a web address, or a
  // mail address with only its recipients, subject and body); empty when the
  // desktop has nothing to open it.
  static std::string desktopAddress(const std::string& url);
  // The opener's command line for url and the mail files that go with it;
  // empty when the desktop has nothing to open it.
  static std::vector<std::string> openerCommand(const std::string& url, const std::vector<std::string>& mailFiles);
  // An address as a person reads it: percent-escapes of UTF-8 text decoded.
  static std::string readableAddress(const std::string& url);
  // A notice: what happened, on one line, and what it concerns, drawn whole
  // beneath it (wrapped however long it is).
  struct Notice {
    std::string text;
    std::string address;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  // How an opener answered: it exited 0; it exited kActionFailed (what it
  // ran failed, maybe after it had the address); it exited otherwise or
  // could not start; it was still running at kOpenerLimit; it was killed by
  // a signal (not ours) before it said.
  enum class OpenerAnswer { Taken, ProgramFailed, Failed, NoAnswer, Killed };
  // The notice shown for url (answer: the opener's; title: what the address
  // is, named instead of it when given).
  static Notice noticeFor(const std::string& url, bool opened, OpenerAnswer answer, const std::string& title = {});
  // What the caller is told of url after its opener's answer.
  static kit::ui::Application::OpenURLAnswer answerFor(const std::string& url, OpenerAnswer answer);
  // Whether what url is handed to may hold something nobody else has (a
  // mail), so that an opener that has not answered leaves it unknown.
  static bool mayHoldIt(const std::string& url);

  // Starts argv (argv[0] looked up on PATH) as the desktop's child process
  // without a shell, its output to the opener log, and tells answer, once
  // and on the main run loop, how it answered (see above); at kOpenerLimit
  // the wait ends (NoAnswer) and the opener runs on. Answers what stops the
  // wait (true: it was stopped, answer is not told, the opener runs on;
  // false: the opener has exited on its own, and its answer is told as it
  // was), or nothing when the opener could not start (answer is told Failed
  // on the main run loop). An opener that exits as its limit comes is
  // answered by its exit.
  static kit::ui::Application::OpenURLCancel runOpener(const std::vector<std::string>& argv,
                                                       std::function<void(OpenerAnswer)> answer);
  // The file the openers' output goes to: "Library/Logs/openers.log" under
  // the data root, readable by the user only.
  static std::filesystem::path openerLog();
  // For the end of the process: every opener still running is left to the
  // desktop (each logged as left running at exit), nobody is told anything
  // any more, and nothing running is waited for; one that has just exited has
  // its end logged (its reap is at hand, waited for at most kEndGrace, and
  // the main loop is run until it is told). Main thread.
  static void leaveOpeners();
  // How many openers started by the hand-over are still running (their end
  // not yet logged).
  static size_t runningOpeners();
  // How many openers are still waited for (their answer not yet told).
  static size_t awaitedOpeners();
  // Runs the main loop until every opener started so far has been answered
  // (by its exit, its limit or a cancel), or the time-out; false on the
  // time-out. Openers no longer waited for may run on. Main thread.
  static bool waitForAnswers(std::chrono::milliseconds timeout);
  // Runs the main loop until every opener started so far has ended and its
  // end is logged, or the time-out; false on the time-out. Main thread.
  static bool waitForOpeners(std::chrono::milliseconds timeout);
};

}  // namespace kit::render
