// The help book's page in the user's web browser, the browser's own output kept out of the dialog's.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace host::window {

struct BrowserLaunch {
  bool opened = false;
  bool noBrowser = false;  // none is set up for the page's type
  std::string error;       // why it was not opened, in the user's words
};

// Opens `uri` (the file:// address of a help page, with its anchor) in the desktop's default application
// for HTML. The launched program's standard output and error go to a log
// in the user's cache folder (or nowhere, when that cannot be written), never into the dialog's output
// lines; its input is empty.
BrowserLaunch openInBrowser(GdkDisplay* display, const std::string& uri);

// Where the browser's output goes: print-dialog/browser.log in the user's cache folder.
std::string browserLogPath();

}  // namespace host::window
