// The baseline of the window's first frame: an empty GTK 4 window of the dialog's size, which says
// "first frame" on standard error once its first frame is on screen, and ends.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

constexpr int kWidth = 560;   // the dialog's port
constexpr int kHeight = 530;  // the port and the bar of the printer and pane popups

// Told after the frame whose paint drew the area, as print-dialog tells of its first frame.
void paintWhite(GtkDrawingArea* area, cairo_t* cr, int, int, gpointer loop) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  static bool painted = false;
  if (painted) return;
  painted = true;
  g_signal_connect_swapped(gtk_widget_get_frame_clock(GTK_WIDGET(area)), "after-paint",
                           G_CALLBACK(+[](GMainLoop* main) {
                             std::fprintf(stderr, "gtk_hello: first frame\n");
                             g_main_loop_quit(main);
                           }),
                           loop);
}

}  // namespace

int main() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "gtk_hello: no display\n");
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, false);
  GtkWidget* window = gtk_window_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), kWidth);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), kHeight);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), paintWhite, loop, nullptr);
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  gtk_window_destroy(GTK_WINDOW(window));
  g_main_loop_unref(loop);
  return 0;
}
