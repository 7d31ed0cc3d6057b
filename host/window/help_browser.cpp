#include "help_browser.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <filesystem>

#include "output.h"

namespace host::window {
namespace {

// The log the child writes to, or /dev/null when the log cannot be written; -1 when neither opens (GLib
// would read -1 as the dialog's own, so the caller does not launch then).
int openOutput(const std::string& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return fd >= 0 ? fd : open("/dev/null", O_WRONLY | O_CLOEXEC);
}

}  // namespace

std::string browserLogPath() {
  return (std::filesystem::path(g_get_user_cache_dir()) / "print-dialog" / "browser.log").string();
}

BrowserLaunch openInBrowser(GdkDisplay* display, const std::string& uri) {
  BrowserLaunch launch;
  // A help book's pages are HTML, whatever name they have, and whether or not the desktop's type database
  // knows the name's ending.
  GAppInfo* browser = g_app_info_get_default_for_type("text/html", false);
  if (!browser) {
    launch.noBrowser = true;
    launch.error = "no web browser is set up to open the help page";
    return launch;
  }
  if (!G_IS_DESKTOP_APP_INFO(browser)) {
    launch.error = "the default application for the help page cannot be started with its output kept apart";
  } else {
    int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = openOutput(browserLogPath());
    if (input < 0 || output < 0) {
      launch.error = "the browser cannot be given its input and output";
    } else {
      GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
      GAppLaunchContext* context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
      GError* failure = nullptr;
      launch.opened = g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(browser), &uris, context,
                                                                         G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                                                         nullptr, input, output, output, &failure);
      if (!launch.opened) {
        launch.error =
            "the browser " + quoted(g_app_info_get_name(browser)) + " cannot be started: " + escaped(failure->message);
        g_error_free(failure);
      }
      g_object_unref(context);
    }
    if (input >= 0) close(input);
    if (output >= 0) close(output);
  }
  g_object_unref(browser);
  return launch;
}

}  // namespace host::window
