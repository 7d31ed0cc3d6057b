// The password a spooler asks for, asked in a window over the dialog instead of at the terminal: from
// the main thread as a modal window of its own, and from a fetch's thread by handing the question to
// the main loop and waiting for the user's answer there.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "spooler/password_source.h"

namespace host::window {

// One question for a password, on screen: the spooler's prompt, a password field, Cancel and OK
// (Return), Escape or the window manager's close button being Cancel. Main thread only.
class PasswordWindow {
 public:
  using Answered = std::function<void(std::optional<std::string> password)>;
  // `text` gives the window's own texts in the dialog's language; `answered` is called once, when the
  // user answers, never after this has gone.
  PasswordWindow(GtkWindow* over, const std::function<std::string(const std::string&)>& text, const std::string& prompt,
                 Answered answered);
  ~PasswordWindow();
  PasswordWindow(const PasswordWindow&) = delete;
  PasswordWindow& operator=(const PasswordWindow&) = delete;

 private:
  void answer(bool given);

  GtkWindow* window_ = nullptr;
  GtkWidget* field_ = nullptr;
  Answered answered_;
};

class WindowPasswordSource : public PasswordSource {
 public:
  // `over` the window the question opens over and `text` the texts, both asked on the main thread
  // when a question comes; this must be made on the main thread, the one the main loop runs on.
  WindowPasswordSource(std::function<GtkWindow*()> over, std::function<std::string(const std::string&)> text);
  // Every question still waiting goes unanswered; no question is asked after.
  ~WindowPasswordSource() override;

  // On the main thread: in a modal window, the main loop run until the user answers. On another: the
  // question goes to the main loop, and the thread waits for its answer.
  std::optional<std::string> ask(const std::string& prompt) override;
  std::string where() const override { return "in the password window"; }

  // Main thread: the questions of `thread` (a fetch the user stopped), on screen or on their way to
  // it, go unanswered, and so do those it asks later, until forgive(thread) once it has ended.
  void withdraw(std::thread::id thread);
  void forgive(std::thread::id thread);
  // Main thread: every question goes unanswered, now and later (the window is closing).
  void close();

 private:
  struct Question {
    std::string prompt;
    std::thread::id thread;  // the thread that asks
    std::mutex mutex;
    std::condition_variable answeredNow;
    bool answered = false;  // guarded by mutex
    std::optional<std::string> password;
    bool shown = false;  // guarded by the source's mutex_: on its way to the screen, or there
  };
  // On the main loop: shows the questions that came from other threads.
  static int showWaiting(void* source);
  void show(const std::shared_ptr<Question>& question);
  static void settle(Question& question, std::optional<std::string> password);

  std::function<GtkWindow*()> over_;
  std::function<std::string(const std::string&)> text_;
  std::thread::id mainThread_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Question>> waiting_;  // guarded by mutex_: asked, not yet answered
  std::vector<GSource*> sources_;                   // guarded by mutex_: showWaiting to come, one a question
  std::vector<std::thread::id> refused_;            // guarded by mutex_: threads whose questions go unanswered
  bool closed_ = false;                             // guarded by mutex_
  struct Shown {
    std::shared_ptr<Question> question;
    std::unique_ptr<PasswordWindow> window;
  };
  std::vector<Shown> shown_;  // main thread only
};

}  // namespace host::window
