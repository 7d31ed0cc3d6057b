// Opening a page of a bundle's help book through the platform's help viewer.
#include "panel/help.h"

// DisplayHelp: shows page of bundle's help book, or looks anchor up in that book.
// bundle: input, the bundle naming the book in its "CFBundleHelpBookName". page: input, a path inside
// the book, ignored when anchor is given. anchor: input, or NULL.
// Returns kAccountingNoHelpBookErr when the bundle names no book, else the help viewer's status.
OSStatus DisplayHelp(CFBundleRef bundle, CFStringRef page, CFStringRef anchor) {
  if (bundle == NULL) return kAccountingNoHelpBookErr;
  CFTypeRef bookName = CFBundleGetValueForInfoDictionaryKey(bundle, kHelpBookNameKey);
  if (bookName == NULL || CFGetTypeID(bookName) != CFStringGetTypeID()) return kAccountingNoHelpBookErr;

  if (anchor != NULL) return AHLookupAnchor((CFStringRef)bookName, anchor);
  return AHGotoPage((CFStringRef)bookName, page, NULL);
}
