/*
 * Asks the user for a password and hands the answer to the thread that wanted it. A question from
 * another thread is queued in waiting_, and an idle source brings it to the main thread, where
 * show opens a PasswordWindow; the main thread's own question goes to show directly. settle stores
 * the answer, or the lack of one after withdraw or close, and wakes the asker. Where mutex_ and a
 * question's own mutex are both held, mutex_ is taken first. shown_ has no lock, being touched on
 * the main thread alone.
 */
#include "password_window.h"

#include <algorithm>
#include <utility>

namespace host::window {

PasswordWindow::PasswordWindow(GtkWindow* over, const std::function<std::string(const std::string&)>& text,
                               const std::string& prompt, Answered answered)
    : answered_(std::move(answered)) {
  window_ = GTK_WINDOW(gtk_window_new());
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, text("Password").c_str());
  gtk_window_set_resizable(window_, false);
  if (over) {
    gtk_window_set_transient_for(window_, over);
    gtk_window_set_modal(window_, true);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  GtkWidget* heading = gtk_label_new(text("The print server asks for a password").c_str());
  gtk_widget_add_css_class(heading, "title-4");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_box_append(GTK_BOX(box), heading);
  GtkWidget* question = gtk_label_new(prompt.c_str());
  gtk_label_set_wrap(GTK_LABEL(question), true);
  gtk_label_set_max_width_chars(GTK_LABEL(question), 50);
  gtk_label_set_xalign(GTK_LABEL(question), 0);
  gtk_box_append(GTK_BOX(box), question);
  field_ = gtk_password_entry_new();
  gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(field_), true);
  gtk_accessible_update_relation(GTK_ACCESSIBLE(field_), GTK_ACCESSIBLE_RELATION_LABELLED_BY, question, nullptr, -1);
  gtk_box_append(GTK_BOX(box), field_);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  GtkWidget* cancel = gtk_button_new_with_label(text("Cancel").c_str());
  GtkWidget* ok = gtk_button_new_with_label(text("OK").c_str());
  gtk_widget_add_css_class(ok, "suggested-action");
  gtk_box_append(GTK_BOX(buttons), cancel);
  gtk_box_append(GTK_BOX(buttons), ok);
  gtk_box_append(GTK_BOX(box), buttons);
  gtk_window_set_child(window_, box);
  gtk_window_set_default_widget(window_, ok);

  g_signal_connect_swapped(ok, "clicked", G_CALLBACK(+[](PasswordWindow* self) { self->answer(true); }), this);
  g_signal_connect_swapped(field_, "activate", G_CALLBACK(+[](PasswordWindow* self) { self->answer(true); }), this);
  g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(+[](PasswordWindow* self) { self->answer(false); }), this);
  g_signal_connect_swapped(window_, "close-request", G_CALLBACK(+[](PasswordWindow* self) -> gboolean {
                             self->answer(false);
                             return true;
                           }),
                           this);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer self) -> gboolean {
        if (keyval != GDK_KEY_Escape) return false;
        static_cast<PasswordWindow*>(self)->answer(false);
        return true;
      }),
      this);
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);
  gtk_window_present(window_);
  gtk_widget_grab_focus(field_);
}

// Passes no answer on: whoever destroys an unanswered window has to settle its question, as
// withdraw and close do.
PasswordWindow::~PasswordWindow() {
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_destroy(window_);
  g_object_unref(window_);
}

// With `given` false the answer is nullopt; OK on an empty field gives an empty string, which is
// still an answer. The first call empties answered_, so a click or key that comes while the hidden
// window awaits deletion does nothing.
void PasswordWindow::answer(bool given) {
  if (!answered_) return;
  std::optional<std::string> password;
  if (given) password = gtk_editable_get_text(GTK_EDITABLE(field_));
  // Nothing of the password stays in the field once it has gone to the spooler's client.
  gtk_editable_set_text(GTK_EDITABLE(field_), "");
  gtk_widget_set_visible(GTK_WIDGET(window_), false);
  Answered answered = std::exchange(answered_, nullptr);
  answered(std::move(password));  // may destroy this
}

WindowPasswordSource::WindowPasswordSource(std::function<GtkWindow*()> over,
                                           std::function<std::string(const std::string&)> text)
    : over_(std::move(over)), text_(std::move(text)), mainThread_(std::this_thread::get_id()) {}

WindowPasswordSource::~WindowPasswordSource() {
  // Comes before the lock below, since close takes mutex_ itself and one thread cannot lock a
  // std::mutex twice.
  close();
  // What was handed to the main loop and has not run yet never runs: it would find the source gone.
  std::lock_guard<std::mutex> lock(mutex_);
  for (GSource* source : sources_) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

// The first outcome stays: withdraw can settle a question it finds in shown_ and then meet the
// same one in waiting_.
void WindowPasswordSource::settle(Question& question, std::optional<std::string> password) {
  std::lock_guard<std::mutex> lock(question.mutex);
  if (question.answered) return;
  question.password = std::move(password);
  question.answered = true;
  question.answeredNow.notify_all();
}

std::optional<std::string> WindowPasswordSource::ask(const std::string& prompt) {
  auto question = std::make_shared<Question>();
  question->prompt = prompt;
  question->thread = std::this_thread::get_id();
  if (std::this_thread::get_id() == mainThread_) {
    // Blocking here would stop the loop that serves the window, so the loop is turned by hand
    // until the question is settled, which happens on this same thread.
    show(question);
    while (!question->answered) g_main_context_iteration(nullptr, true);
    return question->password;
  }
  {
    // Everything the main loop reads of the question is handed over under this lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock that withdraw and close hold when they refuse: a question is either
    // queued in time for them to settle it or turned away here.
    if (closed_ || std::find(refused_.begin(), refused_.end(), question->thread) != refused_.end()) return std::nullopt;
    waiting_.push_back(question);
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, showWaiting, this, nullptr);
    // The source may fire on the main thread at once, but showWaiting then waits for mutex_ and
    // finds both the question and its source recorded.
    g_source_attach(source, nullptr);
    sources_.push_back(source);
  }
  // From here on only the question is used, which this thread holds a share of; the wake-up needs
  // nothing from the WindowPasswordSource.
  std::unique_lock<std::mutex> lock(question->mutex);
  question->answeredNow.wait(lock, [&] { return question->answered; });
  return question->password;
}

int WindowPasswordSource::showWaiting(void* data) {
  auto* source = static_cast<WindowPasswordSource*>(data);
  std::vector<std::shared_ptr<Question>> coming;
  {
    std::lock_guard<std::mutex> lock(source->mutex_);
    GSource* running = g_main_current_source();
    if (std::erase(source->sources_, running) > 0) g_source_unref(running);  // the main loop keeps its own
    // Each run takes all the questions not yet shown: with two queued before the loop turns, the
    // first run takes both and the second finds none.
    for (const std::shared_ptr<Question>& question : source->waiting_) {
      if (!std::exchange(question->shown, true)) coming.push_back(question);
    }
  }
  for (const std::shared_ptr<Question>& question : coming) {
    bool answered;
    {
      std::lock_guard<std::mutex> lock(question->mutex);
      answered = question->answered;
    }
    // close leaves the questions it settles in waiting_, so one can still turn up here and must
    // get no window.
    if (!answered) source->show(question);
  }
  return G_SOURCE_REMOVE;
}

void WindowPasswordSource::show(const std::shared_ptr<Question>& question) {
  Question* asked = question.get();
  // The entry keeps the question alive for the raw pointer the callback holds, so it is erased
  // only after settle.
  shown_.push_back({question, nullptr});
  shown_.back().window = std::make_unique<PasswordWindow>(
      over_(), text_, question->prompt, [this, asked](std::optional<std::string> password) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          std::erase_if(waiting_, [asked](const std::shared_ptr<Question>& q) { return q.get() == asked; });
        }
        settle(*asked, std::move(password));
        // The window goes on the main loop's next turn: it is the one calling.
        auto found =
            std::find_if(shown_.begin(), shown_.end(), [asked](const Shown& s) { return s.question.get() == asked; });
        if (found == shown_.end()) return;
        // Released first, or erasing the entry would delete the window in the middle of its own
        // signal.
        PasswordWindow* window = found->window.release();
        shown_.erase(found);
        g_idle_add_full(
            G_PRIORITY_DEFAULT, +[](gpointer) { return G_SOURCE_REMOVE; }, window,
            +[](gpointer w) { delete static_cast<PasswordWindow*>(w); });
      });
}

void WindowPasswordSource::withdraw(std::thread::id thread) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->question->thread != thread) {
      ++it;
      continue;
    }
    std::shared_ptr<Question> question = it->question;
    it = shown_.erase(it);  // the window goes without calling back
    settle(*question, std::nullopt);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  refused_.push_back(thread);
  std::erase_if(waiting_, [thread](const std::shared_ptr<Question>& question) {
    if (question->thread != thread) return false;
    settle(*question, std::nullopt);
    return true;
  });
}

// Removes all entries of the thread, so one call undoes repeated withdrawals. A later thread may
// be given the same id and would otherwise be refused too.
void WindowPasswordSource::forgive(std::thread::id thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(refused_, thread);
}

void WindowPasswordSource::close() {
  std::vector<Shown> shown = std::move(shown_);
  shown_.clear();
  for (Shown& one : shown) {
    one.window.reset();
    settle(*one.question, std::nullopt);
  }
  // A question that another thread asked while the windows were going is either in waiting_ by now
  // and settled below, or meets closed_ in ask.
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (const std::shared_ptr<Question>& question : waiting_) settle(*question, std::nullopt);
}

}  // namespace host::window
