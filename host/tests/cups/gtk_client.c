/* Another application printing, as a word processor prints: a GtkPrintOperation with its own dialog
 * (GTK's GtkPrintUnixDialog), the queue named preselected through the operation's print settings, one
 * page drawn in draw-page, sent by GTK's CUPS print backend to libcups's spooler (CUPS_SERVER). The
 * dialog is the person's to answer: Print sends the job, Cancel sends none.
 * The operation's printer lookup without its dialog (GTK_PRINT_OPERATION_ACTION_PRINT) frees its
 * finder twice in GTK 4.8 and crashes, however long the application waits; the dialog finds the
 * printer its own way.
 * Once the dialog has the queue selected and its Print can be pressed, one line on standard output
 * says so ("gtk-print-client: office selected"), from the update-custom-widget signal that the dialog
 * emits for each printer it selects, so that whoever drives the dialog knows when Print prints there.
 * GTK reports a job as sent even when the spooler refused it: the caller looks at the spooler.
 *   gtk-print-client QUEUE JOB-NAME
 * Exit status 0 once GTK has sent the job to QUEUE, 1 when it did not (no display, Cancel, another
 * printer chosen, an error), 2 a bad command line. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>

static void begin_print(GtkPrintOperation *operation, GtkPrintContext *context, gpointer data) {
  (void)context;
  (void)data;
  gtk_print_operation_set_n_pages(operation, 1);
}

static void draw_page(GtkPrintOperation *operation, GtkPrintContext *context, int page, gpointer data) {
  (void)operation;
  (void)page;
  (void)data;
  cairo_t *cr = gtk_print_context_get_cairo_context(context);
  PangoLayout *layout = gtk_print_context_create_pango_layout(context);
  pango_layout_set_text(layout, "A page of another application's, printed through GTK.", -1);
  cairo_move_to(cr, 36, 36);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

/* The application's own tab in the dialog, as word processors add theirs. */
static GObject *create_custom_widget(GtkPrintOperation *operation, gpointer data) {
  (void)operation;
  (void)data;
  return G_OBJECT(gtk_label_new("One page of text."));
}

static void update_custom_widget(GtkPrintOperation *operation, GtkWidget *widget, GtkPageSetup *setup,
                                 GtkPrintSettings *settings, gpointer data) {
  (void)operation;
  (void)widget;
  (void)setup;
  const char *queue = data;
  const char *printer = gtk_print_settings_get_printer(settings);
  if (printer && strcmp(printer, queue) == 0) {
    printf("gtk-print-client: %s selected\n", queue);
    fflush(stdout);
  }
}

static void done(GtkPrintOperation *operation, GtkPrintOperationResult result, gpointer data) {
  (void)operation;
  (void)result;
  *(gboolean *)data = TRUE;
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
  const char *queue = argv[1];
  GtkPrintSettings *settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, queue);
  GtkPrintOperation *operation = gtk_print_operation_new();
  gtk_print_operation_set_print_settings(operation, settings);
  gtk_print_operation_set_job_name(operation, argv[2]);
  gtk_print_operation_set_custom_tab_label(operation, "Document");
  g_signal_connect(operation, "begin-print", G_CALLBACK(begin_print), NULL);
  g_signal_connect(operation, "draw-page", G_CALLBACK(draw_page), NULL);
  g_signal_connect(operation, "create-custom-widget", G_CALLBACK(create_custom_widget), NULL);
  g_signal_connect(operation, "update-custom-widget", G_CALLBACK(update_custom_widget), (gpointer)queue);
  gboolean finished = FALSE;
  g_signal_connect(operation, "done", G_CALLBACK(done), &finished);

  GError *error = NULL;
  GtkPrintOperationResult result =
      gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, NULL, &error);
  int status = 0;
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    fprintf(stderr, "gtk-print-client: %s\n", error ? error->message : "GTK could not print");
    status = 1;
  } else if (result == GTK_PRINT_OPERATION_RESULT_CANCEL) {
    fprintf(stderr, "gtk-print-client: the print dialog was cancelled\n");
    status = 1;
  } else {
    /* The backend sends the document after run returns; done says when it has. */
    while (!finished) g_main_context_iteration(NULL, TRUE);
    GtkPrintSettings *chosen = gtk_print_operation_get_print_settings(operation);
    const char *printer = chosen ? gtk_print_settings_get_printer(chosen) : NULL;
    if (gtk_print_operation_get_status(operation) != GTK_PRINT_STATUS_FINISHED) {
      fprintf(stderr, "gtk-print-client: %s\n", gtk_print_operation_get_status_string(operation));
      status = 1;
    } else if (!printer || strcmp(printer, queue) != 0) {
      fprintf(stderr, "gtk-print-client: printed on %s, not on %s\n", printer ? printer : "no printer", queue);
      status = 1;
    }
  }
  g_clear_error(&error);
  g_object_unref(operation);
  g_object_unref(settings);
  return status;
}
