// Property lists between their XML or binary bytes and platform objects, through libplist.
#pragma once

#include <string>

#include "platform/CoreFoundation.h"

namespace platform::cf {

// The caller releases the result; NULL with a message in *error (when given) for data that is not a
// property list the platform can hold.
CFPropertyListRef propertyListFromBytes(const char* bytes, size_t length, CFOptionFlags options,
                                        CFPropertyListFormat* format, std::string* error);
// False with a message for an object that is not a property list or a format the platform cannot write.
bool propertyListToBytes(CFPropertyListRef plist, CFPropertyListFormat format, std::string* bytes,
                         std::string* error);

}  // namespace platform::cf
