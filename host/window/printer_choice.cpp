// The printer popup's side of the dialog's windows: a printer chosen becomes the shown one, its PPD
// fetched from its spooler first on a thread of its own, which the user may stop waiting for.
#include "dialog_windows.h"

#include <cctype>

#include "output.h"

namespace host::window {
namespace {

// The closed popup's label: cut with "…" past `characters`, so that a long name chosen does not widen
// the window.
GtkListItemFactory* shortLabels(int characters) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer width) {
                     GtkWidget* label = gtk_label_new("");
                     gtk_label_set_xalign(GTK_LABEL(label), 0);
                     gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                     gtk_label_set_max_width_chars(GTK_LABEL(label), GPOINTER_TO_INT(width));
                     gtk_list_item_set_child(item, label);
                   }),
                   GINT_TO_POINTER(characters));
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer) {
                     GtkStringObject* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(text));
                   }),
                   nullptr);
  return factory;
}

// The chosen row of the menu has its mark, as the toolkit's own rows do.
void markChosen(GtkDropDown* popup, GParamSpec*, GtkListItem* item) {
  GtkWidget* mark = gtk_widget_get_last_child(gtk_list_item_get_child(item));
  gtk_widget_set_opacity(mark, gtk_drop_down_get_selected(popup) == gtk_list_item_get_position(item) ? 1 : 0);
}

// The menu's rows: each name whole, the chosen one marked.
GtkListItemFactory* wholeLabels(GtkWidget* popup) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer) {
                     GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                     GtkWidget* label = gtk_label_new("");
                     gtk_label_set_xalign(GTK_LABEL(label), 0);
                     gtk_box_append(GTK_BOX(row), label);
                     gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name("object-select-symbolic"));
                     gtk_list_item_set_child(item, row);
                   }),
                   nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer popup) {
                     GtkStringObject* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                     GtkWidget* label = gtk_widget_get_first_child(gtk_list_item_get_child(item));
                     gtk_label_set_text(GTK_LABEL(label), gtk_string_object_get_string(text));
                     markChosen(GTK_DROP_DOWN(popup), nullptr, item);
                     g_signal_connect_object(popup, "notify::selected", G_CALLBACK(markChosen), item, GConnectFlags(0));
                   }),
                   popup);
  g_signal_connect(factory, "unbind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer popup) {
                     g_signal_handlers_disconnect_by_func(popup, reinterpret_cast<gpointer>(markChosen), item);
                   }),
                   popup);
  return factory;
}

// The most of a printer's name the closed popup shows; its menu shows each whole.
constexpr int kShownNameCharacters = 34;

}  // namespace

void DialogWindows::nameChoicesShort(GtkWidget* popup) {
  GtkListItemFactory* shown = shortLabels(kShownNameCharacters);
  GtkListItemFactory* listed = wholeLabels(popup);
  gtk_drop_down_set_factory(GTK_DROP_DOWN(popup), shown);
  gtk_drop_down_set_list_factory(GTK_DROP_DOWN(popup), listed);
  g_object_unref(shown);
  g_object_unref(listed);
}

PasswordSource* DialogWindows::passwords() {
  if (!passwords_) {
    passwords_ = std::make_unique<WindowPasswordSource>([this] { return dialogView_ ? frontGtkWindow() : nullptr; },
                                                        [this](const std::string& english) { return text(english); });
  }
  return passwords_.get();
}

GtkWidget* DialogWindows::buildFetchRow(const HostTexts& texts) {
  fetchRow_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_bottom(fetchRow_, 8);
  gtk_widget_set_margin_start(fetchRow_, 20);
  gtk_widget_set_margin_end(fetchRow_, 20);
  fetchSpinner_ = gtk_spinner_new();
  gtk_box_append(GTK_BOX(fetchRow_), fetchSpinner_);
  fetchText_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(fetchText_), 0);
  gtk_label_set_wrap(GTK_LABEL(fetchText_), true);
  gtk_label_set_max_width_chars(GTK_LABEL(fetchText_), 50);
  gtk_widget_set_hexpand(fetchText_, true);
  gtk_box_append(GTK_BOX(fetchRow_), fetchText_);
  fetchButton_ = gtk_button_new_with_label(texts.text("Cancel").c_str());
  gtk_widget_set_valign(fetchButton_, GTK_ALIGN_CENTER);
  g_signal_connect_swapped(fetchButton_, "clicked", G_CALLBACK(+[](DialogWindows* self) {
                             if (self->fetch_) {
                               self->stopFetch();
                             } else {
                               gtk_widget_set_visible(self->fetchRow_, false);
                             }
                           }),
                           this);
  gtk_box_append(GTK_BOX(fetchRow_), fetchButton_);
  gtk_widget_set_visible(fetchRow_, false);
  // Escape stops the wait wherever the focus is in the dialog, before the dialog's own keys see it.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) -> gboolean {
        auto* self = static_cast<DialogWindows*>(data);
        if (keyval != GDK_KEY_Escape || !self->fetch_) return false;
        self->stopFetch();
        return true;
      }),
      this);
  gtk_widget_add_controller(GTK_WIDGET(dialogView_->gtkWindow()), keys);
  return fetchRow_;
}

void DialogWindows::showFetchRow(const std::string& message, bool waiting) {
  gtk_label_set_text(GTK_LABEL(fetchText_), message.c_str());
  gtk_spinner_set_spinning(GTK_SPINNER(fetchSpinner_), waiting);
  gtk_widget_set_visible(fetchSpinner_, waiting);
  gtk_button_set_label(GTK_BUTTON(fetchButton_), text(waiting ? "Cancel" : "OK").c_str());
  gtk_widget_set_visible(fetchRow_, true);
  // While the spooler is waited for, the dialog takes no input but the stop, and says so.
  gtk_widget_set_sensitive(printerPopup_, !waiting);
  gtk_widget_set_sensitive(panePopup_, !waiting);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(dialogView_->gtkWindow()), waiting ? "wait" : nullptr);
  gtk_widget_set_cursor_from_name(fetchButton_, waiting ? "default" : nullptr);
  if (waiting) gtk_widget_grab_focus(fetchButton_);
}

void DialogWindows::switchTo(size_t chosen, QueuePPD ppd) {
  // The printing system keeps the settings in the ticket (Sync), ends this printer's dialog and makes
  // the next printer's.
  shownPrinter_ = static_cast<guint>(chosen);
  fetchedPPD_ = std::move(ppd);
  Action save;
  save.kind = Action::Kind::SyncSave;
  queue(dialogWindow(), save);
  switching_ = chosen;
}

void DialogWindows::startFetch(size_t chosen) {
  fetching_ = chosen;
  fetch_ =
      std::make_unique<PrinterFetch>(*printers_[chosen].destination, *passwords(), fetchTurn_,
                                     [this](PrinterFetch* fetch, QueuePPD ppd) { fetchEnded(fetch, std::move(ppd)); });
  showFetchRow(text("Asking the print server for the PPD of %@\u2026", printerLabels_[chosen]), true);
}

void DialogWindows::fetchEnded(PrinterFetch* fetch, QueuePPD ppd) {
  passwords_->forgive(fetch->thread());
  if (fetch != fetch_.get()) {
    // A stopped one: its answer, whatever it is, goes with it.
    std::erase_if(stoppedFetches_, [fetch](const std::unique_ptr<PrinterFetch>& f) { return f.get() == fetch; });
    return;
  }
  std::unique_ptr<PrinterFetch> ended = std::move(fetch_);
  // A fetch that failed leaves the printer chosen: its dialog meets a printer without a PPD, as for a
  // --ppd that is missing, and the row says why (the error line says it too when the dialog opens).
  std::string why = ppd.error();
  switchTo(fetching_, std::move(ppd));
  if (why.empty()) {
    showFetchRow("", false);
    gtk_widget_set_visible(fetchRow_, false);
    return;
  }
  // The reason as a sentence of its own under the row's.
  why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  showFetchRow(
      text("The print server gave no PPD for %@: the printer is shown without it.", printerLabels_[fetching_]) + "\n" +
          why,
      false);
}

void DialogWindows::stopFetch() {
  if (!fetch_) return;
  fetch_->stop();
  passwords_->withdraw(fetch_->thread());
  stoppedFetches_.push_back(std::move(fetch_));
  gtk_drop_down_set_selected(GTK_DROP_DOWN(printerPopup_), shownPrinter_);
  const std::string stays = printerLabels_[shownPrinter_];
  showFetchRow(text("Stopped waiting for the print server: %@ stays the printer.", stays), false);
  tellNote(errors_, "stopped waiting for the PPD of " + quoted(printerLabels_[fetching_]) + "; the printer stays " +
                        quoted(stays));
}

void DialogWindows::endFetches() {
  if (passwords_) passwords_->close();
  // Each is told to stop before any is waited for, so that they end together.
  if (fetch_) fetch_->stop();
  fetch_.reset();
  stoppedFetches_.clear();
}

}  // namespace host::window
