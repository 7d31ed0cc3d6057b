// The Print dialog as the printing system builds it around an extension: the dialog window with
// the extension's user pane, a default Print button that carries the help bundle, a Cancel button,
// and the print session with its print-settings and printer-info tickets.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "dialog/texts.h"
#include "driver/cf_ref.h"
#include "driver/printing.h"
#include "driver/toolkit.h"

namespace host {

// A ticket the dialog owns, disposed of when it goes.
class OwnedTicket {
 public:
  OwnedTicket() = default;
  explicit OwnedTicket(PMTicketRef ticket) : ticket_(ticket) {}
  ~OwnedTicket() { reset(); }
  OwnedTicket(const OwnedTicket&) = delete;
  OwnedTicket& operator=(const OwnedTicket&) = delete;
  OwnedTicket(OwnedTicket&& other) noexcept : ticket_(std::exchange(other.ticket_, std::nullopt)) {}
  OwnedTicket& operator=(OwnedTicket&& other) noexcept {
    if (this != &other) {
      reset();
      ticket_ = std::exchange(other.ticket_, std::nullopt);
    }
    return *this;
  }
  const std::optional<PMTicketRef>& get() const { return ticket_; }
  void reset() {
    if (ticket_) platform::driver::disposeTicket(*ticket_);
    ticket_.reset();
  }

 private:
  std::optional<PMTicketRef> ticket_;
};

struct DialogSetup {
  std::string ppdPath;          // the selected printer's PPD, named in the printer-info ticket
  OwnedTicket printSettings;    // none: a session without a print-settings ticket
  std::string helpBundlePath;   // the bundle whose help book the Print button carries
  std::string textsBundlePath;  // the bundle of the dialog's own texts; none: they stay English
};

class PrintDialog {
 public:
  // The dialog's geometry: a 560 x 480 window whose user pane is 500 wide and 378 high.
  static constexpr Rect kWindowBounds = {0, 0, 480, 560};
  static constexpr Rect kUserPaneBounds = {40, 20, 418, 520};
  static constexpr Rect kPrintButtonBounds = {440, 460, 460, 540};
  static constexpr Rect kCancelButtonBounds = {440, 370, 460, 450};

  // A help bundle that cannot be used is reported on `warnings` and leaves the Print button
  // without the property; the dialog is made all the same, as the printing system would.
  PrintDialog(DialogSetup setup, std::ostream& warnings);
  // Disposes of the session, the tickets, the window and the help bundle.
  ~PrintDialog();
  PrintDialog(const PrintDialog&) = delete;
  PrintDialog& operator=(const PrintDialog&) = delete;

  WindowRef window() const { return window_; }
  ControlRef userPane() const { return userPane_; }
  ControlRef printButton() const { return printButton_; }
  ControlRef cancelButton() const { return cancelButton_; }
  PMPrintSession session() const { return session_; }
  const std::string& ppdPath() const { return ppdPath_; }
  const std::optional<PMTicketRef>& printSettings() const { return printSettings_.get(); }
  const std::optional<PMTicketRef>& printerInfo() const { return printerInfo_.get(); }
  // The print-settings ticket, for the dialog of the next printer chosen; this dialog keeps none.
  OwnedTicket takePrintSettings() { return std::move(printSettings_); }
  // The *Manufacturer of the printer's PPD, read as the extension reads it: empty when the PPD names
  // none, nothing when the PPD cannot be opened.
  std::optional<std::string> printerMaker() const;

  // The bundle the Print button carries; NULL without one.
  CFBundleRef helpBundle() const { return helpBundle_.get(); }
  // The folder of the help book that the Print button's bundle names; empty without one.
  const std::string& helpBookFolder() const { return helpBookFolder_; }

  // The dialog's own texts, in the language the dialog speaks.
  const HostTexts& texts() const { return texts_; }

  // The extension's panel in front (its user pane shown) or at the back (hidden).
  void showPanel(bool inFront);

 private:
  void attachHelpBundle(const std::string& path, std::ostream& warnings);
  void attachTexts(const std::string& path, std::ostream& warnings);

  WindowRef window_ = nullptr;
  ControlRef userPane_ = nullptr;
  ControlRef printButton_ = nullptr;
  ControlRef cancelButton_ = nullptr;
  std::string ppdPath_;
  OwnedTicket printSettings_;
  OwnedTicket printerInfo_;
  PMPrintSession session_ = nullptr;
  platform::driver::CFRef<CFBundleRef> helpBundle_;
  bool helpBookRegistered_ = false;
  std::string helpBookFolder_;
  HostTexts texts_;
};

}  // namespace host
