// The extension's line in the dialog's Summary pane: whether accounting is enabled.
#include "plugin/summary.h"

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

  CFMutableArrayRef titles = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  CFMutableArrayRef values = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  if (titles == NULL || values == NULL) {
    if (titles != NULL) CFRelease(titles);
    if (values != NULL) CFRelease(values);
    return kAccountingOutOfMemoryErr;
  }

  CFStringRef title = CFBundleCopyLocalizedString(context->bundle, kSummaryTitleKey, kSummaryTitleKey, NULL);
  if (title == NULL) {
    CFRelease(titles);
    CFRelease(values);
    return noErr;
  }

  // The summary follows what the panel shows. Before the panel is built there is no popup to read, and
  // the mode restored from the ticket is what the panel will show.
  SInt32 mode = context->modePopup != NULL ? (SInt16)GetControlValue(context->modePopup) : context->accountingMode;
  CFStringRef key = mode <= kAccountingOff ? kSummaryDisabledKey : kSummaryEnabledKey;
  CFStringRef value = CFBundleCopyLocalizedString(context->bundle, key, key, NULL);
  if (value == NULL) {
    CFRelease(title);
    CFRelease(titles);
    CFRelease(values);
    return noErr;
  }

  CFArrayAppendValue(titles, title);
  CFArrayAppendValue(values, value);
  CFRelease(title);
  CFRelease(value);
  *titleArray = titles;
  *summaryArray = values;
  return noErr;
}
