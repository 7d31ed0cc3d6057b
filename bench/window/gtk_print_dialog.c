/* The yardstick of the window's first frame: GTK 4's own print dialog (GtkPrintUnixDialog), with the
 * print backends GTK finds, which says "first frame" on standard error once its first frame is on
 * screen, and ends. */
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <stdio.h>

static void painted(GdkFrameClock* clock, GMainLoop* loop) {
  (void)clock;
  fprintf(stderr, "gtk_print_dialog: first frame\n");
  g_main_loop_quit(loop);
}

/* The first frame painted once the dialog is mapped is the first it shows. */
static void mapped(GtkWidget* dialog, GMainLoop* loop) {
  g_signal_connect_after(gtk_widget_get_frame_clock(dialog), "after-paint", G_CALLBACK(painted), loop);
}

int main(void) {
  if (!gtk_init_check()) {
    fprintf(stderr, "gtk_print_dialog: no display\n");
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* dialog = gtk_print_unix_dialog_new("Print", NULL);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(dialog, "map", G_CALLBACK(mapped), loop);
  gtk_window_present(GTK_WINDOW(dialog));
  g_main_loop_run(loop);
  gtk_window_destroy(GTK_WINDOW(dialog));
  g_main_loop_unref(loop);
  return 0;
}
