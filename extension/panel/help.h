// Opening a page of a bundle's help book.
#pragma once

#include "plugin/context.h"

OSStatus DisplayHelp(CFBundleRef bundle, CFStringRef page, CFStringRef anchor);
