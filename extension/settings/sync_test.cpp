/*
 * Checks the traffic between the accounting record and a session's print-settings ticket: the
 * ticket lookup, Sync's arguments, restore, save and a round trip, and last the same path through
 * Prologue, Initialize and Open. Most tests call Sync on a hand-made record, with or without a
 * hand-made panel. Two links decide what a restore reaches: the record's userPane leads to the
 * window whose controls are found by ID, and the stored field references lead to the identifier
 * texts. Leaving out one or both lets a test show which path a value took.
 */
#include "settings/sync.h"

#include <gtest/gtest.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "settings/eligibility.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::DialogOptions;
using accounting_testing::PrintDialog;
using platform::driver::TicketItem;

// A record as Prologue leaves it: zeros, accounting off, account type 1.
struct Context {
  Context() {
    // Clears padding as well as fields, since some tests compare whole records with memcmp.
    memset(&record, 0, sizeof(record));
    record.accountingMode = kAccountingOff;
    record.accountType = 1;
  }
  AccountingContext record;
};

// Gives a copy of the first entry with this key, or nullopt when there is none. Tests that apply
// -> to the result directly count on the entry being there.
std::optional<TicketItem> ticketItem(PMTicketRef ticket, const std::string& key) {
  for (const TicketItem& item : platform::driver::ticketItems(ticket))
    if (item.key == key) return item;
  return std::nullopt;
}

std::string keyName(CFStringRef key) {
  char name[64] = "";
  CFStringGetCString(key, name, sizeof(name), kCFStringEncodingUTF8);
  return name;
}

// Writes under the extension's own client ID and unlocked, so a later save can replace the entry.
// The ASSERT leaves this helper, not the calling test, when the write fails.
void putNumber(PMTicketRef ticket, CFStringRef key, SInt32 value) {
  ASSERT_EQ(noErr, PMTicketSetSInt32(ticket, kTicketClientID, key, value, false));
}

void putText(PMTicketRef ticket, CFStringRef key, const std::string& value) {
  ASSERT_EQ(noErr, PMTicketSetCString(ticket, kTicketClientID, key, value.c_str(), false));
}

// The panel controls that Sync reaches, made in the dialog window with their accounting IDs, as the
// panel's construction leaves them there.
struct DialogPanel {
  // The controls are made in the dialog's window, so dialog must outlive their use. Creation
  // values matter to the tests: both popups start at 1, radios and checkboxes at 0, text fields
  // empty, which makes a change by Sync visible.
  explicit DialogPanel(PrintDialog& dialog) {
    WindowRef window = dialog.window;
    // Three items, so that the popups can hold the values 1 to 3 that the tests restore.
    CFStringRef items[] = {CFSTR("One"), CFSTR("Two"), CFSTR("Three")};
    CFArrayRef itemArray = CFArrayCreate(nullptr, (const void**)items, 3, &kCFTypeArrayCallBacks);
    Rect bounds = {50, 30, 70, 200};
    CreatePopupButtonControlWithItems(window, &bounds, nullptr, itemArray, 1, &modePopup);
    bounds = {80, 130, 100, 250};
    CreatePopupButtonControlWithItems(window, &bounds, nullptr, itemArray, 1, &accountTypePopup);
    CFRelease(itemArray);
    bounds = {110, 30, 128, 200};
    CreateRadioButtonControl(window, &bounds, CFSTR("Prompt"), 0, true, &promptRadio);
    bounds = {130, 30, 148, 200};
    CreateCheckBoxControl(window, &bounds, CFSTR("Mask user ID"), 0, true, &maskUserIDCheckbox);
    bounds = {150, 30, 168, 200};
    CreateCheckBoxControl(window, &bounds, CFSTR("Mask account ID"), 0, true, &maskAccountIDCheckbox);
    bounds = {170, 30, 188, 200};
    CreateRadioButtonControl(window, &bounds, CFSTR("Defaults"), 0, true, &defaultsRadio);
    bounds = {190, 30, 212, 200};
    CreateEditTextControl(window, &bounds, CFSTR(""), false, false, nullptr, &userIDField);
    bounds = {220, 30, 242, 200};
    CreateEditTextControl(window, &bounds, CFSTR(""), false, false, nullptr, &accountIDField);
    // Sync looks controls up by signature and number, so a control without its ID would be missing
    // as far as Sync can tell.
    identify(modePopup, kModePopupID);
    identify(accountTypePopup, kAccountTypePopupID);
    identify(promptRadio, kPromptRadioID);
    identify(maskUserIDCheckbox, kMaskUserIDCheckboxID);
    identify(maskAccountIDCheckbox, kMaskAccountIDCheckboxID);
    identify(defaultsRadio, kDefaultsRadioID);
    identify(userIDField, kUserIDFieldID);
    identify(accountIDField, kAccountIDFieldID);
  }
  static void identify(ControlRef control, SInt32 number) {
    ControlID id = {kAccountingControlSignature, number};
    SetControlID(control, &id);
  }
  // Stores the references in the record, as a built panel has them.
  void storeIn(AccountingContext& context) const {
    context.modePopup = modePopup;
    context.accountTypePopup = accountTypePopup;
    context.promptRadio = promptRadio;
    context.maskUserIDCheckbox = maskUserIDCheckbox;
    context.maskAccountIDCheckbox = maskAccountIDCheckbox;
    context.defaultsRadio = defaultsRadio;
    // The two references that restoreSettings itself uses: it writes the identifier texts through
    // them and finds the other controls by ID.
    context.userIDField = userIDField;
    context.accountIDField = accountIDField;
  }
  static SInt32 value(ControlRef control) { return platform::driver::readControl(control).value; }
  static std::string text(ControlRef control) { return platform::driver::readControl(control).text; }

  ControlRef modePopup = nullptr;
  ControlRef accountTypePopup = nullptr;
  ControlRef promptRadio = nullptr;
  ControlRef maskUserIDCheckbox = nullptr;
  ControlRef maskAccountIDCheckbox = nullptr;
  ControlRef defaultsRadio = nullptr;
  ControlRef userIDField = nullptr;
  ControlRef accountIDField = nullptr;
};

// The five number entries, with the record field each one restores and its value when it cannot be read.
struct NumberEntry {
  CFStringRef key;
  // A pointer to member lets one loop set or compare all five fields.
  SInt32 AccountingContext::*field;
  SInt32 missingValue;
};
// Missing entries read as 1 throughout, which means accounting off, prompt on, both masks on and
// account type 1. A number entry added to Sync needs a row here to be covered by the loops.
const NumberEntry kNumberEntries[] = {
    {kTicketKeyAccountingMode, &AccountingContext::accountingMode, 1},
    {kTicketKeyPromptAtPrint, &AccountingContext::promptAtPrint, 1},
    {kTicketKeyMaskUserID, &AccountingContext::maskUserID, 1},
    {kTicketKeyMaskAccountID, &AccountingContext::maskAccountID, 1},
    {kTicketKeyAccountType, &AccountingContext::accountType, 1},
};

// ---- GetTicketFromSession ----

TEST(GetTicketFromSession, FindsBothTicketsOfTheSession) {
  PrintDialog dialog;
  PMTicketRef ticket = 0;
  EXPECT_EQ(noErr, GetTicketFromSession(dialog.session, kPrintSettingsTicketKey, &ticket));
  EXPECT_EQ(dialog.settingsTicket, ticket);
  EXPECT_EQ(noErr, GetTicketFromSession(dialog.session, kPrinterInfoTicketKey, &ticket));
  EXPECT_EQ(dialog.printerInfoTicket, ticket);
}

TEST(GetTicketFromSession, AnythingButATicketNumberIsNoTicketAndLeavesTheReferenceAlone) {
  DialogOptions options;
  options.withPrintSettings = false;
  PrintDialog dialog(options);
  const PMTicketRef untouched = 4242;

  PMTicketRef ticket = untouched;
  EXPECT_EQ(kAccountingNoTicketErr, GetTicketFromSession(dialog.session, kPrintSettingsTicketKey, &ticket));
  EXPECT_EQ(untouched, ticket);

  // GetTicketFromSession does not test the session itself; the error comes from the failed or
  // empty answer of the session call.
  EXPECT_EQ(kAccountingNoTicketErr, GetTicketFromSession(nullptr, kPrinterInfoTicketKey, &ticket));
  EXPECT_EQ(untouched, ticket);

  // A CFString under the ticket's key passes the presence check and is turned down by its type,
  // before anything tries to read a number from it.
  ASSERT_EQ(noErr, PMSessionSetDataInSession(dialog.session, kPrintSettingsTicketKey, CFSTR("not a ticket")));
  EXPECT_EQ(kAccountingNoTicketErr, GetTicketFromSession(dialog.session, kPrintSettingsTicketKey, &ticket));
  EXPECT_EQ(untouched, ticket);

  EXPECT_EQ(kAccountingNoTicketErr, GetTicketFromSession(dialog.session, kPrinterInfoTicketKey, nullptr));
}

// ---- Sync: arguments and directions ----

TEST(Sync, NoContextOrSessionIsAParameterError) {
  PrintDialog dialog;
  Context context;
  // Both directions are tried with each missing argument, because the check comes before the
  // ticket is fetched and the direction looked at.
  EXPECT_EQ(kAccountingSyncParamErr, Sync(nullptr, dialog.session, 0));
  EXPECT_EQ(kAccountingSyncParamErr, Sync(nullptr, dialog.session, 1));
  EXPECT_EQ(kAccountingSyncParamErr, Sync(&context.record, nullptr, 0));
  EXPECT_EQ(kAccountingSyncParamErr, Sync(&context.record, nullptr, 1));
  EXPECT_TRUE(platform::driver::ticketItems(dialog.settingsTicket).empty());
}

TEST(Sync, ASessionWithoutPrintSettingsChangesNothing) {
  DialogOptions options;
  options.withPrintSettings = false;
  PrintDialog dialog(options);
  DialogPanel panel(dialog);
  Context context;
  context.record.userPane = dialog.userPane;
  panel.storeIn(context.record);
  Context before = context;

  // The ticket is fetched before the direction is looked at, so save and restore fail alike with
  // the lookup's status.
  for (Boolean direction : {0, 1}) {
    SCOPED_TRACE("direction " + std::to_string(direction));
    EXPECT_EQ(kAccountingNoTicketErr, Sync(&context.record, dialog.session, direction));
    EXPECT_EQ(0, memcmp(&before.record, &context.record, sizeof(context.record)));
    EXPECT_EQ(1, DialogPanel::value(panel.modePopup));
    EXPECT_EQ(0, DialogPanel::value(panel.promptRadio));
  }
}

TEST(Sync, AnyOtherDirectionChangesNothing) {
  PrintDialog dialog;
  DialogPanel panel(dialog);
  // A value that differs from the record's, so a restore by mistake would show in the record and
  // the popup.
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
  Context context;
  context.record.userPane = dialog.userPane;
  panel.storeIn(context.record);
  Context before = context;

  // Boolean is a byte, and Sync compares it with exactly 0 and 1; other nonzero values do not
  // count as a restore.
  for (Boolean direction : {2, 255}) {
    SCOPED_TRACE("direction " + std::to_string(direction));
    EXPECT_EQ(noErr, Sync(&context.record, dialog.session, direction));
    EXPECT_EQ(0, memcmp(&before.record, &context.record, sizeof(context.record)));
    EXPECT_EQ(1u, platform::driver::ticketItems(dialog.settingsTicket).size());
    EXPECT_EQ(1, DialogPanel::value(panel.modePopup));
  }
}

// ---- Sync: restore ----

TEST(SyncRestore, ATicketWithoutEntriesGivesOneForEveryNumberAndKeepsTheIdentifiers) {
  PrintDialog dialog;
  DialogPanel panel(dialog);
  Context context;
  // Neither 0 nor 1, so a field that ends as 1 was written by the restore.
  for (const NumberEntry& entry : kNumberEntries) context.record.*entry.field = 7;
  strcpy(context.record.defaultUserID, "kept user");
  strcpy(context.record.defaultAccountID, "kept account");
  context.record.userPane = dialog.userPane;

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  for (const NumberEntry& entry : kNumberEntries)
    EXPECT_EQ(entry.missingValue, context.record.*entry.field) << keyName(entry.key);
  // The missing prompt entry becomes 1, and with the prompt on the identifiers are not read at
  // all.
  EXPECT_STREQ("kept user", context.record.defaultUserID);
  EXPECT_STREQ("kept account", context.record.defaultAccountID);
  EXPECT_EQ(1, DialogPanel::value(panel.modePopup));
  EXPECT_EQ(1, DialogPanel::value(panel.promptRadio));
  // restoreSettings sets only the chosen radio; this one still has the 0 it was created with.
  EXPECT_EQ(0, DialogPanel::value(panel.defaultsRadio));
  EXPECT_EQ(1, DialogPanel::value(panel.maskUserIDCheckbox));
  EXPECT_EQ(1, DialogPanel::value(panel.maskAccountIDCheckbox));
  EXPECT_EQ(1, DialogPanel::value(panel.accountTypePopup));
}

TEST(SyncRestore, EachNumberEntryGoesToItsOwnField) {
  // Each pass stores a single 0 and leaves the other four absent. With the mask-user-ID entry
  // stored, maskUserID must be 0 and the rest 1; a mixed-up key or field would put the 0
  // elsewhere.
  for (const NumberEntry& restored : kNumberEntries) {
    SCOPED_TRACE(keyName(restored.key));
    PrintDialog dialog;
    putNumber(dialog.settingsTicket, restored.key, 0);
    Context context;
    EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));
    // The mode is off (1) in every pass but the first, so the forcing that goes with accounting on
    // cannot turn a restored 0 back into 1.
    for (const NumberEntry& entry : kNumberEntries)
      EXPECT_EQ(&entry == &restored ? 0 : entry.missingValue, context.record.*entry.field) << keyName(entry.key);
  }
}

TEST(SyncRestore, EveryEntryReachesTheContextAndThePanel) {
  PrintDialog dialog;
  DialogPanel panel(dialog);
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingTallydex);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  // The two masks get different values so that a swap of their keys, fields or checkboxes fails.
  putNumber(dialog.settingsTicket, kTicketKeyMaskUserID, 0);
  putNumber(dialog.settingsTicket, kTicketKeyMaskAccountID, 1);
  putNumber(dialog.settingsTicket, kTicketKeyAccountType, 3);
  putText(dialog.settingsTicket, kTicketKeyUserID, "alice");
  putText(dialog.settingsTicket, kTicketKeyAccountID, "A-1234");
  Context context;
  context.record.userPane = dialog.userPane;
  panel.storeIn(context.record);

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  EXPECT_EQ(kAccountingTallydex, context.record.accountingMode);
  EXPECT_EQ(0, context.record.promptAtPrint);
  EXPECT_EQ(0, context.record.maskUserID);
  EXPECT_EQ(1, context.record.maskAccountID);
  EXPECT_EQ(3, context.record.accountType);
  EXPECT_STREQ("alice", context.record.defaultUserID);
  EXPECT_STREQ("A-1234", context.record.defaultAccountID);
  EXPECT_EQ(kAccountingTallydex, DialogPanel::value(panel.modePopup));
  EXPECT_EQ(0, DialogPanel::value(panel.promptRadio));
  EXPECT_EQ(1, DialogPanel::value(panel.defaultsRadio));
  EXPECT_EQ(0, DialogPanel::value(panel.maskUserIDCheckbox));
  EXPECT_EQ(1, DialogPanel::value(panel.maskAccountIDCheckbox));
  EXPECT_EQ(3, DialogPanel::value(panel.accountTypePopup));
  EXPECT_EQ("alice", DialogPanel::text(panel.userIDField));
  EXPECT_EQ("A-1234", DialogPanel::text(panel.accountIDField));
  // A restore reads; it writes nothing back.
  EXPECT_EQ(7u, platform::driver::ticketItems(dialog.settingsTicket).size());
}

// The record takes the ticket's number as it is, 9 for the mode and -4 for the type, though
// neither is an item of a three-item popup. Readers of these fields must cope with values outside
// the known ones.
TEST(SyncRestore, NumbersAreTakenWithoutARangeCheck) {
  PrintDialog dialog;
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, 9);
  // An absent prompt entry would read as 1, and with the prompt on the account type can be forced
  // to 1, hiding the -4.
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putNumber(dialog.settingsTicket, kTicketKeyAccountType, -4);
  Context context;
  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));
  EXPECT_EQ(9, context.record.accountingMode);
  EXPECT_EQ(-4, context.record.accountType);
}

TEST(SyncRestore, ANumberStoredAsTextCountsAsAbsent) {
  PrintDialog dialog;
  // The text is not converted: the number read fails, the helper returns 1, and the mode ends as
  // off, not as 3.
  putText(dialog.settingsTicket, kTicketKeyAccountingMode, "3");
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  Context context;
  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));
  EXPECT_EQ(kAccountingOff, context.record.accountingMode);
}

// The forcing is not in the entry reads, which first store type 3 and masks 0; it comes from
// setControls at the end of the restore. Restored settings can therefore differ from the ticket's,
// and a following save writes the forced ones.
TEST(SyncRestore, AccountingOnWithPromptForcesTypeOneAndBothMasks) {
  PrintDialog dialog;
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 1);
  putNumber(dialog.settingsTicket, kTicketKeyMaskUserID, 0);
  putNumber(dialog.settingsTicket, kTicketKeyMaskAccountID, 0);
  putNumber(dialog.settingsTicket, kTicketKeyAccountType, 3);
  putText(dialog.settingsTicket, kTicketKeyUserID, "not read");
  Context context;
  strcpy(context.record.defaultUserID, "kept");

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  EXPECT_EQ(1, context.record.accountType);
  EXPECT_EQ(1, context.record.maskUserID);
  EXPECT_EQ(1, context.record.maskAccountID);
  EXPECT_STREQ("kept", context.record.defaultUserID);
}

// With defaults on, both string reads fail and leave the record alone, but the texts are still
// pushed to the fields. So the panel shows what the record holds, whether or not the ticket had
// it.
TEST(SyncRestore, DefaultsWithoutIdentifierEntriesKeepAndShowTheIdentifiers) {
  PrintDialog dialog;
  DialogPanel panel(dialog);
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingTallydex);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  Context context;
  strcpy(context.record.defaultUserID, "u-kept");
  strcpy(context.record.defaultAccountID, "a-kept");
  context.record.userPane = dialog.userPane;
  panel.storeIn(context.record);

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  EXPECT_STREQ("u-kept", context.record.defaultUserID);
  EXPECT_STREQ("a-kept", context.record.defaultAccountID);
  EXPECT_EQ("u-kept", DialogPanel::text(panel.userIDField));
  EXPECT_EQ("a-kept", DialogPanel::text(panel.accountIDField));
}

TEST(SyncRestore, IdentifierFieldsAreReachedOnlyThroughTheStoredReferences) {
  PrintDialog dialog;
  DialogPanel panel(dialog);
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingTallydex);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putText(dialog.settingsTicket, kTicketKeyUserID, "alice");
  Context context;
  context.record.userPane = dialog.userPane;  // the panel's references are not stored

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  EXPECT_STREQ("alice", context.record.defaultUserID);
  EXPECT_EQ("", DialogPanel::text(panel.userIDField));
  // The popup did change, since it is found by ID through userPane; the identifier field, empty
  // above, is not looked up that way on restore.
  EXPECT_EQ(kAccountingTallydex, DialogPanel::value(panel.modePopup));
}

TEST(SyncRestore, BeforeThePanelExistsOnlyTheContextAndMaxCharsChange) {
  PrintDialog dialog;
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putText(dialog.settingsTicket, kTicketKeyUserID, "bob");
  putText(dialog.settingsTicket, kTicketKeyAccountID, "B-77");
  // As userPane stays null, Sync has no window to search, and the stored references are null as
  // well.
  Context context;
  gMaxChars = 0;

  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

  EXPECT_EQ(kAccountingExtended, context.record.accountingMode);
  EXPECT_STREQ("bob", context.record.defaultUserID);
  EXPECT_STREQ("B-77", context.record.defaultAccountID);
  // Zero from the record's clearing: with no controls to move, the layout records no original
  // bounds.
  EXPECT_EQ(0, context.record.savedAccountLabelBounds.top);
  EXPECT_EQ(0, context.record.savedAccountFieldBounds.top);
  EXPECT_EQ(64, gMaxChars);
}

TEST(SyncRestore, AnIdentifierTooLongForItsFieldLeavesTheFieldAsItWas) {
  struct Case {
    size_t length;
    bool taken;
  };
  // The field has 80 bytes. A text of 79 and its NUL fill it exactly; 80 would need 81, so the
  // read fails and the old identifier stays whole, not cut. Length 0 is a value too and replaces
  // the previous identifier with an empty one.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{79, true}, Case{80, false}, Case{300, false}}) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    PrintDialog dialog;
    std::string userID(c.length, 'u');
    std::string accountID(c.length, 'a');
    putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
    putText(dialog.settingsTicket, kTicketKeyUserID, userID);
    putText(dialog.settingsTicket, kTicketKeyAccountID, accountID);
    Context context;
    strcpy(context.record.defaultUserID, "previous user");
    strcpy(context.record.defaultAccountID, "previous account");
    memset(context.record.accountID, 'x', sizeof(context.record.accountID));  // the field that follows

    EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 1));

    EXPECT_EQ(c.taken ? userID : "previous user", std::string(context.record.defaultUserID));
    EXPECT_EQ(c.taken ? accountID : "previous account", std::string(context.record.defaultAccountID));
    EXPECT_EQ(std::string(sizeof(context.record.accountID), 'x'),
              std::string(context.record.accountID, sizeof(context.record.accountID)));
  }
}

// ---- Sync: save ----

struct ExpectedEntry {
  CFStringRef key;
  bool isString;
  // Compared when isString is false; otherwise text is compared and this is ignored.
  SInt32 number;
  const char* text;
};

void expectEntries(PMTicketRef ticket, const std::vector<ExpectedEntry>& expected) {
  std::vector<TicketItem> items = platform::driver::ticketItems(ticket);
  // The count catches entries that nobody expected, which the loop over the expected ones cannot
  // see.
  EXPECT_EQ(expected.size(), items.size());
  for (const ExpectedEntry& entry : expected) {
    std::string key = keyName(entry.key);
    SCOPED_TRACE(key);
    std::optional<TicketItem> item = ticketItem(ticket, key);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(entry.isString, item->isString);
    if (entry.isString)
      EXPECT_EQ(entry.text, item->text);
    else
      EXPECT_EQ(entry.number, item->number);
    EXPECT_EQ("com.pmvendor.printingmanager", item->clientID);
    EXPECT_FALSE(item->locked);
  }
}

TEST(SyncSave, TheContextAsPrologueLeftItWritesTheSevenEntries) {
  PrintDialog dialog;
  Context context;
  // No window and the prompt off: the identifiers come from the record's default fields and are
  // written as empty strings, not left out.
  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 0));
  expectEntries(dialog.settingsTicket, {
                                           {kTicketKeyAccountingMode, false, 1, nullptr},
                                           {kTicketKeyPromptAtPrint, false, 0, nullptr},
                                           {kTicketKeyMaskUserID, false, 0, nullptr},
                                           {kTicketKeyMaskAccountID, false, 0, nullptr},
                                           {kTicketKeyAccountType, false, 1, nullptr},
                                           {kTicketKeyUserID, true, 0, ""},
                                           {kTicketKeyAccountID, true, 0, ""},
                                       });
}

// Three different sources are filled: the panel's fields, the default identifier and the captured
// pair. With the prompt on only the captured pair may reach the ticket, so before a capture the
// entries are empty although the user has typed something.
TEST(SyncSave, WithPromptTheCapturedIdentifiersAreWrittenNotThePanels) {
  struct Case {
    const char* name;
    const char* userID;
    const char* accountID;
  };
  for (const Case& c : {Case{"before any capture", "", ""}, Case{"after a capture", "carol", "C-9"}}) {
    SCOPED_TRACE(c.name);
    PrintDialog dialog;
    DialogPanel panel(dialog);
    platform::driver::paste(panel.userIDField, "typed user");
    platform::driver::paste(panel.accountIDField, "typed account");
    Context context;
    context.record.userPane = dialog.userPane;
    context.record.accountingMode = kAccountingExtended;
    context.record.promptAtPrint = 1;
    context.record.maskUserID = 1;
    context.record.maskAccountID = 0;
    context.record.accountType = 2;
    strcpy(context.record.userID, c.userID);
    strcpy(context.record.accountID, c.accountID);
    strcpy(context.record.defaultUserID, "default user");

    EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 0));

    expectEntries(dialog.settingsTicket, {
                                             {kTicketKeyAccountingMode, false, kAccountingExtended, nullptr},
                                             {kTicketKeyPromptAtPrint, false, 1, nullptr},
                                             {kTicketKeyMaskUserID, false, 1, nullptr},
                                             {kTicketKeyMaskAccountID, false, 0, nullptr},
                                             {kTicketKeyAccountType, false, 2, nullptr},
                                             {kTicketKeyUserID, true, 0, c.userID},
                                             {kTicketKeyAccountID, true, 0, c.accountID},
                                         });
    EXPECT_STREQ("default user", context.record.defaultUserID);
  }
}

TEST(SyncSave, WithDefaultsTheFieldsAreReadFreshAndBoundedTo79Bytes) {
  // The lengths sit around the limit of 79 bytes plus NUL: 78 and 79 are kept whole, 80 loses one
  // byte and 200 loses 121. For the last two the control reports the full length, so the save must
  // clamp it before placing the NUL.
  for (size_t length : {0u, 1u, 78u, 79u, 80u, 200u}) {
    SCOPED_TRACE("length " + std::to_string(length));
    PrintDialog dialog;
    DialogPanel panel(dialog);
    std::string userText(length, 'u');
    std::string accountText(length, 'a');
    platform::driver::paste(panel.userIDField, userText);
    platform::driver::paste(panel.accountIDField, accountText);
    Context context;
    context.record.userPane = dialog.userPane;
    // Old contents that the panel's text must replace in full; with length 0 the result is an
    // empty identifier, not "stale user".
    strcpy(context.record.defaultUserID, "stale user");
    strcpy(context.record.defaultAccountID, "stale account");

    EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 0));

    std::string storedUser = userText.substr(0, 79);
    std::string storedAccount = accountText.substr(0, 79);
    EXPECT_EQ(storedUser, std::string(context.record.defaultUserID));
    EXPECT_EQ(storedAccount, std::string(context.record.defaultAccountID));
    // The key is spelled out here, so a change to the constant's text, which would orphan entries
    // in stored tickets, shows up in the test.
    EXPECT_EQ(storedUser, ticketItem(dialog.settingsTicket, "com.orvan.Act.UID")->text);
    EXPECT_EQ(storedAccount, ticketItem(dialog.settingsTicket, "com.orvan.Act.AID")->text);
  }
}

TEST(SyncSave, WithDefaultsAndNoPanelTheLastRestoredIdentifiersAreWritten) {
  PrintDialog dialog;
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingTallydex);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putNumber(dialog.settingsTicket, kTicketKeyMaskUserID, 0);
  putNumber(dialog.settingsTicket, kTicketKeyMaskAccountID, 1);
  putNumber(dialog.settingsTicket, kTicketKeyAccountType, 2);
  putText(dialog.settingsTicket, kTicketKeyUserID, "dave");
  putText(dialog.settingsTicket, kTicketKeyAccountID, "D-1");
  Context restored;
  // The dialog has no panel controls: the window is known but has no fields 302 and 304.
  restored.record.userPane = dialog.userPane;
  ASSERT_EQ(noErr, Sync(&restored.record, dialog.session, 1));

  // A second dialog gives an empty ticket, so what is found there came from the record. The record
  // still points to the first dialog's pane, which has to stay alive through this save.
  PrintDialog next;
  EXPECT_EQ(noErr, Sync(&restored.record, next.session, 0));
  expectEntries(next.settingsTicket, {
                                         {kTicketKeyAccountingMode, false, kAccountingTallydex, nullptr},
                                         {kTicketKeyPromptAtPrint, false, 0, nullptr},
                                         {kTicketKeyMaskUserID, false, 0, nullptr},
                                         {kTicketKeyMaskAccountID, false, 1, nullptr},
                                         {kTicketKeyAccountType, false, 2, nullptr},
                                         {kTicketKeyUserID, true, 0, "dave"},
                                         {kTicketKeyAccountID, true, 0, "D-1"},
                                     });
}

// Sync reports the status of the mode write alone, and the save goes on after that write fails. On
// such an error the ticket therefore holds the old mode beside new values for the other six
// entries.
TEST(SyncSave, AFailedModeWriteIsTheResultAndTheOtherSixAreStillWritten) {
  struct Case {
    const char* name;
    SInt32 promptAtPrint;
    const char* userID;
    const char* accountID;
  };
  for (const Case& c : {Case{"default identifiers", 0, "erin", "E-3"}, Case{"captured identifiers", 1, "fay", "F-4"}}) {
    SCOPED_TRACE(c.name);
    PrintDialog dialog;
    // An item locked by another client cannot be replaced; the status of trying is what Sync must give.
    ASSERT_EQ(noErr,
              PMTicketSetSInt32(dialog.settingsTicket, CFSTR("com.other.client"), kTicketKeyAccountingMode, 5, true));
    // Tries the same kind of write beforehand to learn the refusal's status, so the test does not
    // depend on a certain error code.
    OSStatus refused = PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyAccountingMode, 2, false);
    ASSERT_NE(noErr, refused);
    Context context;
    context.record.accountingMode = kAccountingTallydex;
    context.record.promptAtPrint = c.promptAtPrint;
    context.record.maskUserID = 1;
    context.record.maskAccountID = 0;
    context.record.accountType = 3;
    // Fills the pair that this prompt setting makes the save read; the other pair stays empty, so
    // taking the wrong one would show.
    strcpy(c.promptAtPrint ? context.record.userID : context.record.defaultUserID, c.userID);
    strcpy(c.promptAtPrint ? context.record.accountID : context.record.defaultAccountID, c.accountID);

    EXPECT_EQ(refused, Sync(&context.record, dialog.session, 0));

    EXPECT_EQ(5, ticketItem(dialog.settingsTicket, "com.orvan.Act.On")->number);
    EXPECT_EQ(7u, platform::driver::ticketItems(dialog.settingsTicket).size());
    EXPECT_EQ(c.promptAtPrint, ticketItem(dialog.settingsTicket, "com.orvan.Act.Prm")->number);
    EXPECT_EQ(1, ticketItem(dialog.settingsTicket, "com.orvan.Act.CU")->number);
    EXPECT_EQ(0, ticketItem(dialog.settingsTicket, "com.orvan.Act.CA")->number);
    EXPECT_EQ(3, ticketItem(dialog.settingsTicket, "com.orvan.Act.AT")->number);
    EXPECT_EQ(c.userID, ticketItem(dialog.settingsTicket, "com.orvan.Act.UID")->text);
    EXPECT_EQ(c.accountID, ticketItem(dialog.settingsTicket, "com.orvan.Act.AID")->text);
  }
}

TEST(SyncSave, AnUnterminatedIdentifierIsWrittenAsItsFirst79Bytes) {
  PrintDialog dialog;
  Context context;
  context.record.promptAtPrint = 1;
  // All 80 bytes are set, with no NUL. The save measures with a limit of 79 and adds its own NUL,
  // so it writes 79 characters and does not run on into the memory after the field.
  memset(context.record.userID, 'u', sizeof(context.record.userID));
  memset(context.record.accountID, 'a', sizeof(context.record.accountID));
  EXPECT_EQ(noErr, Sync(&context.record, dialog.session, 0));
  EXPECT_EQ(std::string(79, 'u'), ticketItem(dialog.settingsTicket, "com.orvan.Act.UID")->text);
  EXPECT_EQ(std::string(79, 'a'), ticketItem(dialog.settingsTicket, "com.orvan.Act.AID")->text);
}

TEST(SyncRoundTrip, ASavedTicketRestoresTheSameSettings) {
  PrintDialog dialog;
  Context saved;
  saved.record.accountingMode = kAccountingTallydex;
  // The identifiers make the round trip with defaults only: with the prompt on, the save writes
  // the captured pair and the restore reads neither.
  saved.record.promptAtPrint = 0;
  saved.record.maskUserID = 1;
  saved.record.maskAccountID = 0;
  saved.record.accountType = 2;
  strcpy(saved.record.defaultUserID, "frank");
  strcpy(saved.record.defaultAccountID, "F-42");
  ASSERT_EQ(noErr, Sync(&saved.record, dialog.session, 0));

  Context restored;
  ASSERT_EQ(noErr, Sync(&restored.record, dialog.session, 1));
  for (const NumberEntry& entry : kNumberEntries)
    EXPECT_EQ(saved.record.*entry.field, restored.record.*entry.field) << keyName(entry.key);
  EXPECT_STREQ("frank", restored.record.defaultUserID);
  EXPECT_STREQ("F-42", restored.record.defaultAccountID);
}

}  // namespace

// ---- Through the dialog: the built panel from the bundle's nib ----

TEST(SyncWithThePanel, RestoredDefaultsShowInTheBuiltPanelAndTypedOnesAreSaved) {
  accounting_testing::accountingBundle();  // the printing system has loaded the plug-in's bundle
  PrintDialog dialog;
  putNumber(dialog.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
  putNumber(dialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putText(dialog.settingsTicket, kTicketKeyUserID, "heidi");
  putText(dialog.settingsTicket, kTicketKeyAccountID, "H-5");
  PMPDEContext made = nullptr;
  OSType creator = 0;
  CFStringRef kind = nullptr;
  CFStringRef title = nullptr;
  UInt32 maxH = 0;
  UInt32 maxV = 0;
  // The calls follow the plug-in's life: Prologue makes the record, Initialize restores the ticket
  // into it, Open builds the panel from it. The restore runs before the controls exist, so the
  // texts checked below were put there by Open from the record.
  ASSERT_EQ(noErr, Prologue(&made, &creator, &kind, &title, &maxH, &maxV));
  AccountingContext* context = (AccountingContext*)made;
  ASSERT_EQ(noErr, Initialize(context, nullptr, nullptr, dialog.userPane, dialog.session));
  ASSERT_EQ(noErr, Open(context));

  ControlRef userField = accounting_testing::accountingControl(dialog.window, kUserIDFieldID);
  ControlRef accountField = accounting_testing::accountingControl(dialog.window, kAccountIDFieldID);
  ASSERT_NE(nullptr, userField);
  ASSERT_NE(nullptr, accountField);
  EXPECT_EQ("heidi", DialogPanel::text(userField));
  EXPECT_EQ("H-5", DialogPanel::text(accountField));
  // The extended layout has moved the account-ID controls from where the nib put them.
  EXPECT_NE(0, context->savedAccountLabelBounds.top);
  EXPECT_NE(0, context->savedAccountFieldBounds.top);

  // Selects all five characters of "heidi", so the paste replaces the text instead of adding to
  // it.
  platform::driver::setSelection(userField, 0, 5);
  platform::driver::paste(userField, "ivan");
  EXPECT_EQ(noErr, Sync(context, dialog.session, 0));
  EXPECT_EQ("ivan", ticketItem(dialog.settingsTicket, "com.orvan.Act.UID")->text);
  EXPECT_EQ("H-5", ticketItem(dialog.settingsTicket, "com.orvan.Act.AID")->text);
  EXPECT_STREQ("ivan", context->defaultUserID);

  // Terminate frees the record, so Close and the checks on context have to come before it.
  Close(context);
  Terminate(context, noErr);
}
