#include "scenario/runner.h"

#include <algorithm>

#include "dialog/text_encoding.h"
#include "driver/cf_ref.h"
#include "driver/feedback.h"
#include "driver/toolkit.h"
#include "output.h"
#include "platform/Platform.h"

namespace host {

using platform::driver::CFRef;

namespace {

using platform::driver::ControlState;

const char* actionName(Action::Kind kind) {
  switch (kind) {
    case Action::Kind::Open:
      return "open";
    case Action::Kind::Close:
      return "close";
    case Action::Kind::SyncSave:
      return "sync save";
    case Action::Kind::SyncRestore:
      return "sync restore";
    case Action::Kind::Summary:
      return "summary";
    default:
      return "this action";
  }
}

// Keeps the current port across an action in another window, whose port may be gone afterwards.
class PortSaver {
 public:
  explicit PortSaver(WindowRef window) {
    GetPort(&saved_);
    SetPort(GetWindowPort(window));
  }
  ~PortSaver() { SetPort(saved_); }
  PortSaver(const PortSaver&) = delete;
  PortSaver& operator=(const PortSaver&) = delete;

 private:
  GrafPtr saved_ = nullptr;
};

// What a failed status of the extension's entry means to the person running the dialog, for the
// statuses that bad input (a PPD, a bundle's resources, the session) leads to.
const char* statusMeaning(OSStatus status) {
  switch (status) {
    case kPPDFileNotFoundErr:
      return "the printer's PPD file cannot be found or read";
    case kPPDSyntaxErr:
      return "the printer's PPD file is not a PPD";
    case kIBCarbonRuntimeCantFindNibFile:
      return "the extension's bundle has no nib file it asked for";
    case kIBCarbonRuntimeObjectNotOfRequestedType:
      return "the extension's nib file is damaged";
    case kIBCarbonRuntimeCantFindObject:
      return "the extension's nib file lacks a window it asked for";
    case kPMKeyNotFound:
      return "the print session holds no ticket of the kind asked for";
    default:
      return nullptr;
  }
}

}  // namespace

ScenarioRunner::ScenarioRunner(const LoadedExtension& extension, PrintDialog& dialog, Log& log, std::ostream& errors,
                               std::optional<std::string> ticketOut)
    : extension_(extension), dialog_(dialog), log_(log), errors_(errors), ticketOut_(std::move(ticketOut)) {
  platform::driver::takeFeedback();
  platform::driver::setFeedbackListener([this](const platform::driver::UserFeedback& feedback) {
    log_.line(feedbackLine(feedback));
    if (source_) source_->present(feedback);
  });
  platform::driver::setModalObserver(
      [this](WindowRef window) { log_.line("modal: " + escaped(platform::driver::windowName(window))); });
  platform::driver::setModalInputProvider([this](WindowRef window) { return provideModalInput(window); });
}

ScenarioRunner::~ScenarioRunner() {
  platform::driver::setModalInputProvider(nullptr);
  platform::driver::setModalObserver(nullptr);
  platform::driver::setFeedbackListener(nullptr);
  platform::driver::takeFeedback();
}

ScenarioRunner::Result ScenarioRunner::run(ActionSource& source) {
  source_ = &source;
  start();
  while (!failed_ && !terminated_) {
    std::optional<ScriptLine> line = source.next(platform::driver::windowName(dialog_.window()));
    if (!line) break;
    perform(*line, dialog_.window(), false);
    // What the platform kept of the feedback has been logged as it happened.
    platform::driver::takeFeedback();
  }
  source_ = nullptr;
  if (failed_) {
    log_.mute();
    closeDialog(userCanceledErr);
    return Result::Failed;
  }
  if (!terminated_) {
    // The actions ran out: the user walks away, and the dialog closes without printing; or another
    // printer was chosen, and this printer's extension instance ends.
    if (source.endIsCancel()) log_.line("dialog: cancelled");
    closeDialog(userCanceledErr);
  }
  if (refused_) return Result::Refused;
  return sent_ ? Result::Sent : Result::Cancelled;
}

void ScenarioRunner::start() {
  const PlugInIntfVTable& table = extension_.table();
  OSType creator = 0;
  CFStringRef userOptionKind = nullptr;
  CFStringRef title = nullptr;  // stays the extension's
  UInt32 maxH = 0;
  UInt32 maxV = 0;
  OSStatus status = table.Prologue(&context_, &creator, &userOptionKind, &title, &maxH, &maxV);
  if (status != noErr) log_.line(statusLine("prologue", status));
  panelTitle_ = utf8FromCFString(title);
  if (source_) source_->panelTitled(panelTitle_);

  SetPort(GetWindowPort(dialog_.window()));
  PMPDEFlags flags = 0;
  status = table.Initialize(context_, &flags, nullptr, dialog_.userPane(), dialog_.session());
  log_.line(statusLine("initialize", status));
  explain("initialize", status);
}

void ScenarioRunner::explain(const std::string& entry, OSStatus status) {
  if (const char* meaning = statusMeaning(status)) {
    tellNote(errors_,
             std::string(entry) + " returned " + std::to_string(status) + ": " + meaning + "; the dialog goes on");
  }
}

void ScenarioRunner::perform(const ScriptLine& line, WindowRef window, bool modal) {
  const Action& action = line.action;
  const PlugInIntfVTable& table = extension_.table();
  error_.clear();
  Outcome outcome = Outcome::Done;

  if (modal && isPrintingSystemCall(action.kind)) {
    outcome = bad(std::string(actionName(action.kind)) + " is the printing system's call, and it waits while the " +
                  platform::driver::windowName(window) + " window runs its modal loop");
  } else {
    PortSaver port(window);
    switch (action.kind) {
      case Action::Kind::Open: {
        OSStatus status = table.Open(context_);
        openStatus_ = status;
        log_.line(statusLine("open", status));
        explain("open", status);
      }
        dialog_.showPanel(true);
        panelInFront_ = true;
        break;
      case Action::Kind::Close:
        dialog_.showPanel(false);
        panelInFront_ = false;
        log_.line(statusLine("close", table.Close(context_)));
        break;
      case Action::Kind::SyncSave:
      case Action::Kind::SyncRestore: {
        bool restore = action.kind == Action::Kind::SyncRestore;
        log_.line(statusLine(restore ? "sync restore" : "sync save", table.Sync(context_, dialog_.session(), restore)));
        break;
      }
      case Action::Kind::Summary:
        printSummary();
        break;
      case Action::Kind::Ticket:
        printTicket();
        break;
      case Action::Kind::Command:
        log_.line(
            statusLine("command " + fourCharCode(action.code), platform::driver::sendCommand(window, action.code)));
        break;
      case Action::Kind::Screenshot: {
        std::string message;
        if (!platform::driver::writeWindowPNG(window, action.text, &message)) {
          outcome = bad("cannot write the screenshot " + action.text + ": " + message);
        }
        break;
      }
      case Action::Kind::ShowAll:
        showAll(window);
        break;
      case Action::Kind::Help: {
        std::string list = actionList();
        for (size_t start = 0, end; start < list.size(); start = end + 1) {
          end = list.find('\n', start);
          if (end == std::string::npos) end = list.size();
          log_.line(list.substr(start, end - start));
        }
        break;
      }
      case Action::Kind::Click:
        if (!modal && action.control.kind != ControlTarget::Kind::Number) {
          outcome = clickDialogButton(action);
          break;
        }
        outcome = performOnControl(action, window);
        break;
      default:
        outcome = performOnControl(action, window);
        break;
    }
  }

  if (outcome == Outcome::Done && source_ && source_->forgiving()) echoControl(action, window);
  if (outcome == Outcome::Bad) {
    tellError(errors_, line.where.text() + ": " + error_);
    if (!source_ || !source_->forgiving()) {
      failed_ = true;
      // The log ends here: what the teardown makes the extension do is not the scenario's.
      log_.mute();
    }
  }
}

ScenarioRunner::Outcome ScenarioRunner::performOnControl(const Action& action, WindowRef window) {
  const std::string name = action.control.name();
  ControlRef control = controlOf(window, action.control);
  const std::string windowName = platform::driver::windowName(window);
  if (!control) {
    if (action.control.kind == ControlTarget::Kind::Number) {
      return bad("the " + windowName + " window has no control " + name + panelAbsence(window));
    }
    return bad("the " + windowName + " window has no " +
               (action.control.kind == ControlTarget::Kind::Print ? "default" : "cancel") + " button");
  }

  ControlState state = platform::driver::readControl(control);
  OSStatus status = noErr;
  switch (action.kind) {
    case Action::Kind::Show:
      log_.line(controlLine(name, state));
      return Outcome::Done;
    case Action::Kind::Click:
      status = platform::driver::click(control);
      break;
    case Action::Kind::Select: {
      if (state.kind != kControlKindPopupButton) return bad("control " + name + " is not a popup");
      SInt32 count = static_cast<SInt32>(state.items.size());
      if (action.number < 1 || action.number > count) {
        return bad("popup " + name + " has items 1 to " + std::to_string(count) + ", not " +
                   std::to_string(action.number));
      }
      status = platform::driver::chooseItem(control, action.number);
      break;
    }
    case Action::Kind::Type:
    case Action::Kind::Key:
    case Action::Kind::Paste:
    case Action::Kind::Selection:
      if (!state.isEditText) return bad("control " + name + " is not a text field");
      if (action.kind == Action::Kind::Type) {
        status = platform::driver::typeText(control, action.text);
      } else if (action.kind == Action::Kind::Key) {
        status = platform::driver::pressKey(control, action.charCode);
      } else if (action.kind == Action::Kind::Paste) {
        status = platform::driver::paste(control, action.text);
      } else {
        status = platform::driver::setSelection(control, action.start, action.end);
      }
      break;
    default:
      return bad("this action does not go to a control");
  }
  if (status == platform::driver::controlNotReachable) reportIgnored(name, control);
  return Outcome::Done;
}

ScenarioRunner::Outcome ScenarioRunner::clickDialogButton(const Action& action) {
  if (action.control.kind == ControlTarget::Kind::Cancel) {
    // Nobody may stop a Cancel: whatever its hit returns, the dialog closes.
    platform::driver::click(dialog_.cancelButton());
    log_.line("dialog: cancelled");
    closeDialog(userCanceledErr);
    return Outcome::Done;
  }
  OSStatus status = platform::driver::click(dialog_.printButton());
  if (failed_) return Outcome::Done;  // a bad action inside the prompt's modal loop
  if (status == platform::driver::controlNotReachable) {
    reportIgnored(action.control.name(), dialog_.printButton());
    return Outcome::Done;
  }
  if (status != eventNotHandledErr) {
    log_.line("print: held");
    return Outcome::Done;
  }
  return sendJob();
}

ScenarioRunner::Outcome ScenarioRunner::sendJob() {
  log_.line(statusLine("sync save", extension_.table().Sync(context_, dialog_.session(), false)));
  if (sendCheck_ && !sendCheck_(dialog_.printSettings())) {
    refused_ = true;
    closeDialog(userCanceledErr);
    return Outcome::Done;
  }
  log_.line("print: sent");
  printTicket();
  sent_ = true;
  if (ticketOut_) {
    std::string message;
    if (!dialog_.printSettings()) {
      tellError(errors_, "no print-settings ticket to write to " + *ticketOut_);
      failed_ = true;
    } else if (!platform::driver::saveTicket(*dialog_.printSettings(), *ticketOut_, &message)) {
      tellError(errors_, "cannot write the ticket to " + *ticketOut_ + ": " + message);
      failed_ = true;
    }
  }
  closeDialog(noErr);
  return Outcome::Done;
}

void ScenarioRunner::closeDialog(OSStatus dialogStatus) {
  if (terminated_) return;
  const PlugInIntfVTable& table = extension_.table();
  if (panelInFront_) {
    dialog_.showPanel(false);
    panelInFront_ = false;
    log_.line(statusLine("close", table.Close(context_)));
  }
  table.Terminate(context_, dialogStatus);
  context_ = nullptr;
  terminated_ = true;
  platform::driver::takeFeedback();
}

bool ScenarioRunner::provideModalInput(WindowRef modalWindow) {
  if (failed_ || terminated_ || !source_) return false;
  std::optional<ScriptLine> line = source_->next(platform::driver::windowName(modalWindow));
  if (!line) return false;
  perform(*line, modalWindow, true);
  platform::driver::takeFeedback();
  // After a bad action the loop is let go: it cancels the window as Escape would.
  return !failed_;
}

void ScenarioRunner::showAll(WindowRef window) {
  std::vector<NamedControl> rows;
  for (ControlRef control : platform::driver::allControls(window)) {
    std::optional<ControlTarget> target = targetOf(window, control);
    rows.push_back({target ? target->name() : "-", platform::driver::readControl(control)});
  }
  log_.line("controls of the " + escaped(platform::driver::windowName(window)) + " window:");
  for (const std::string& line : controlTable(rows)) log_.line("  " + line);
}

void ScenarioRunner::echoControl(const Action& action, WindowRef window) {
  switch (action.kind) {
    case Action::Kind::Click:
    case Action::Kind::Select:
    case Action::Kind::Type:
    case Action::Kind::Key:
    case Action::Kind::Paste:
    case Action::Kind::Selection:
      break;
    default:
      return;
  }
  if (action.control.kind != ControlTarget::Kind::Number || terminated_) return;
  ControlRef control = controlOf(window, action.control);
  if (control) log_.line(controlLine(action.control.name(), platform::driver::readControl(control)));
}

ScenarioRunner::Outcome ScenarioRunner::bad(std::string message) {
  error_ = std::move(message);
  return Outcome::Bad;
}

std::string ScenarioRunner::panelAbsence(WindowRef window) const {
  UInt16 panelControls = 0;
  if (window != dialog_.window() || CountSubControls(dialog_.userPane(), &panelControls) != noErr ||
      panelControls > 0) {
    return "";
  }
  const std::string panel = "the " + (panelTitle_.empty() ? std::string("extension's") : panelTitle_) + " panel";
  if (!openStatus_) return ": " + panel + " has not been opened";
  if (*openStatus_ == noErr) return "";
  if (*openStatus_ != paramErr) {
    return ": " + panel + " is not there, since its open returned " + std::to_string(*openStatus_);
  }
  // Initialize keeps the user pane only for a printer the extension serves; Open without one is a
  // parameter error. What the extension serves is its own to say, so the maker is only named.
  std::optional<std::string> maker = dialog_.printerMaker();
  // A PPD's value may hold line breaks and terminal controls; the message stays one plain line.
  if (maker) std::replace_if(maker->begin(), maker->end(), isControlCharacter, '?');
  std::string why = !maker           ? "its PPD cannot be read"
                    : maker->empty() ? "its PPD names no maker"
                                     : "its PPD names " + quoted(*maker) + " as maker";
  return ": " + panel + " is not there, since the extension does not serve this printer (" + why + ")";
}

void ScenarioRunner::reportIgnored(const std::string& name, ControlRef control) {
  ControlState state = platform::driver::readControl(control);
  log_.line("ignored: " + name + (state.visible ? " disabled" : " hidden"));
}

void ScenarioRunner::printTicket() {
  if (!dialog_.printSettings()) {
    log_.line("ticket: none");
    return;
  }
  std::vector<platform::driver::TicketItem> items = platform::driver::ticketItems(*dialog_.printSettings());
  if (items.empty()) log_.line("ticket: empty");
  for (const platform::driver::TicketItem& item : items) log_.line(ticketLine(item));
}

void ScenarioRunner::printSummary() {
  CFArrayRef titlesOut = nullptr;
  CFArrayRef valuesOut = nullptr;
  OSStatus status = extension_.table().GetSummaryText(context_, &titlesOut, &valuesOut);
  CFRef<CFArrayRef> titles(titlesOut);
  CFRef<CFArrayRef> values(valuesOut);
  CFIndex count = titles && values ? std::min(CFArrayGetCount(titles.get()), CFArrayGetCount(values.get())) : 0;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (CFIndex i = 0; i < count; ++i) {
    pairs.emplace_back(utf8FromCFString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles.get(), i))),
                       utf8FromCFString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(values.get(), i))));
  }
  if (source_) source_->summarized(pairs);
  if (count == 0) {
    log_.line("summary: none " + std::to_string(status));
    return;
  }
  for (const auto& [title, value] : pairs) log_.line(summaryLine(title, value));
}

}  // namespace host
