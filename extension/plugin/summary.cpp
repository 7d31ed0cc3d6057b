// The extension's line in the dialog's Summary pane: whether accounting is enabled.
#include "plugin/summary.h"

#include "plugin/scoped_release.h"

// GetSummaryText: hands out one title and one value, " Accounting" and " Enabled" or " Disabled",
// localized. context: input. titleArray, summaryArray: outputs, new arrays the caller releases, or NULL.
// Returns noErr, also when a string cannot be had (both outputs NULL); kAccountingNoContextErr for no
// context; kAccountingOutOfMemoryErr when an array cannot be made; paramErr when an output is missing.
OSStatus GetSummaryText(PMPDEContext pdeContext, CFArrayRef* titleArray, CFArrayRef* summaryArray) {
  if (titleArray != NULL) *titleArray = NULL;
  if (summaryArray != NULL) *summaryArray = NULL;
  AccountingContext* context = (AccountingContext*)pdeContext;
  if (context == NULL) return kAccountingNoContextErr;
  if (titleArray == NULL || summaryArray == NULL) return paramErr;

  ScopedRelease<CFMutableArrayRef> titles(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  ScopedRelease<CFMutableArrayRef> values(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
  if (titles.get() == NULL || values.get() == NULL) return kAccountingOutOfMemoryErr;

  ScopedRelease<CFStringRef> title(
      CFBundleCopyLocalizedString(context->bundle, kSummaryTitleKey, kSummaryTitleKey, NULL));
  if (title.get() == NULL) return noErr;

  // The summary follows what the panel shows. Before the panel is built there is no popup to read, and
  // the mode restored from the ticket is what the panel will show.
  SInt32 mode = context->modePopup != NULL ? (SInt16)GetControlValue(context->modePopup) : context->accountingMode;
  CFStringRef key = mode <= kAccountingOff ? kSummaryDisabledKey : kSummaryEnabledKey;
  ScopedRelease<CFStringRef> value(CFBundleCopyLocalizedString(context->bundle, key, key, NULL));
  if (value.get() == NULL) return noErr;

  CFArrayAppendValue(titles.get(), title.get());
  CFArrayAppendValue(values.get(), value.get());
  *titleArray = titles.hand();
  *summaryArray = values.hand();
  return noErr;
}
