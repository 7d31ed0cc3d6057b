/* Another application printing: a page through GTK's own printing and its CUPS print backend, to the
 * queue named, as a word processor's Print sends it once its dialog has closed. The spooler is
 * libcups's (CUPS_SERVER). GtkPrintOperation run without its dialog reads freed memory in its printer
 * lookup in GTK 4.8 and crashes, so the application does what the operation does after its dialog:
 * the backend's printer, found with gtk_enumerate_printers, gets a GtkPrintJob, whose surface the
 * page is drawn on. GTK reports a job as sent even when the spooler refused it: the caller looks at
 * the spooler.
 *   gtk-print-client QUEUE JOB-NAME
 * Exit status 0 once GTK has sent the job, 1 when it cannot (no display, no such printer, an error),
 * 2 a bad command line. */
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <stdio.h>
#include <string.h>

struct lookup {
  const char *queue;
  GtkPrinter *printer;
};

static gboolean printer_seen(GtkPrinter *printer, gpointer data) {
  struct lookup *lookup = data;
  if (strcmp(gtk_printer_get_name(printer), lookup->queue) != 0) return FALSE;
  lookup->printer = g_object_ref(printer);
  return TRUE;
}

struct sending {
  gboolean done;
  char *error;
};

static void job_sent(GtkPrintJob *job, gpointer data, const GError *error) {
  (void)job;
  struct sending *sending = data;
  sending->done = TRUE;
  if (error) sending->error = g_strdup(error->message);
}

static void details_acquired(GtkPrinter *printer, gboolean success, gpointer data) {
  (void)printer;
  (void)success;
  *(gboolean *)data = TRUE;
}

static void draw_page(cairo_t *cr) {
  PangoLayout *layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, "A page of another application's, printed through GTK.", -1);
  cairo_move_to(cr, 36, 36);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_show_page(cr);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gtk-print-client QUEUE JOB-NAME\n");
    return 2;
  }
  if (!gtk_init_check()) {
    fprintf(stderr, "gtk-print-client: no display\n");
    return 1;
  }
  struct lookup lookup = {argv[1], NULL};
  gtk_enumerate_printers(printer_seen, &lookup, NULL, TRUE);
  if (!lookup.printer) {
    fprintf(stderr, "gtk-print-client: GTK knows no printer %s\n", argv[1]);
    return 1;
  }
  if (!gtk_printer_has_details(lookup.printer)) {
    gboolean acquired = FALSE;
    g_signal_connect(lookup.printer, "details-acquired", G_CALLBACK(details_acquired), &acquired);
    gtk_printer_request_details(lookup.printer);
    while (!acquired) g_main_context_iteration(NULL, TRUE);
  }
  GtkPrintSettings *settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, argv[1]);
  /* The printer's own page, as its dialog would offer it first; GTK's default paper is the locale's. */
  GtkPageSetup *page = gtk_printer_get_default_page_size(lookup.printer);
  if (!page) page = gtk_page_setup_new();
  GtkPrintJob *job = gtk_print_job_new(argv[2], lookup.printer, settings, page);
  GError *error = NULL;
  cairo_surface_t *surface = gtk_print_job_get_surface(job, &error);
  int status = 0;
  if (!surface) {
    fprintf(stderr, "gtk-print-client: %s\n", error ? error->message : "no surface to print on");
    status = 1;
  } else {
    cairo_t *cr = cairo_create(surface);
    draw_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    struct sending sending = {FALSE, NULL};
    gtk_print_job_send(job, job_sent, &sending, NULL);
    while (!sending.done) g_main_context_iteration(NULL, TRUE);
    if (sending.error) {
      fprintf(stderr, "gtk-print-client: %s\n", sending.error);
      status = 1;
    }
    g_free(sending.error);
  }
  g_clear_error(&error);
  g_object_unref(job);
  g_object_unref(page);
  g_object_unref(settings);
  g_object_unref(lookup.printer);
  return status;
}
