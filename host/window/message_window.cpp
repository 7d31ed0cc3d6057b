/*
 * Puts a message on screen and holds the caller until the user dismisses it. showMessage builds
 * the window and runs a nested main loop; the button, the close request and the keys all end in
 * dismiss, which quits that loop. Control then returns to showMessage, which takes the window down
 * before it returns.
 */
#include "message_window.h"

#include "window_placement.h"

namespace host::window {
namespace {

// Lives on showMessage's stack, so no handler may be called with it once that function has
// returned.
struct Waiting {
  GMainLoop* loop;
};

// A second dismissal can arrive after the loop was told to quit and before it returns; it finds
// the loop not running and does nothing.
void dismiss(Waiting* waiting) {
  if (g_main_loop_is_running(waiting->loop)) g_main_loop_quit(waiting->loop);
}

}  // namespace

void showMessage(GtkWindow* over, const std::string& title, const std::string& header, const std::string& message,
                 const std::string& dismissal) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  // GTK drops its own reference in gtk_window_destroy; this one keeps the pointer valid until the
  // unref at the end.
  g_object_ref_sink(window);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_resizable(window, false);
  if (over) {
    gtk_window_set_transient_for(window, over);
    gtk_window_set_modal(window, true);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  if (!header.empty()) {
    GtkWidget* heading = gtk_label_new(header.c_str());
    gtk_widget_add_css_class(heading, "title-4");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(GTK_BOX(box), heading);
  }
  GtkWidget* text = gtk_label_new(message.c_str());
  gtk_label_set_wrap(GTK_LABEL(text), true);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 50);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_box_append(GTK_BOX(box), text);
  GtkWidget* ok = gtk_button_new_with_label(dismissal.c_str());
  gtk_widget_set_halign(ok, GTK_ALIGN_END);
  gtk_widget_add_css_class(ok, "suggested-action");
  gtk_box_append(GTK_BOX(box), ok);
  gtk_window_set_child(window, box);
  gtk_window_set_default_widget(window, ok);

  Waiting waiting{g_main_loop_new(nullptr, false)};
  g_signal_connect_swapped(ok, "clicked", G_CALLBACK(dismiss), &waiting);
  g_signal_connect_swapped(window, "close-request", G_CALLBACK(+[](Waiting* w) -> gboolean {
                             dismiss(w);
                             // GTK's default would destroy the window here, while the code after
                             // the loop still uses it.
                             return true;
                           }),
                           &waiting);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer w) -> gboolean {
        if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_Escape) return false;
        dismiss(static_cast<Waiting*>(w));
        return true;
      }),
      &waiting);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  gtk_window_present(window);
  centreOver(window, over);
  gtk_widget_grab_focus(ok);
  g_main_loop_run(waiting.loop);
  g_signal_handlers_disconnect_by_data(ok, &waiting);
  g_signal_handlers_disconnect_by_data(window, &waiting);
  gtk_widget_set_visible(GTK_WIDGET(window), false);
  gtk_window_destroy(window);
  g_object_unref(window);
  // Released after the window, whose key handler still points to `waiting` and through it to the
  // loop.
  g_main_loop_unref(waiting.loop);
  refocus(over);
}

}  // namespace host::window
