// Property lists between their XML or binary bytes and platform objects, through libplist.
#pragma once

#include <string>
#include <vector>

#include "platform/CoreFoundation.h"

#pragma GCC visibility push(default)

namespace platform::cf {

// An integer a property list holds that the platform cannot read as one: XML text that is no decimal
// number of 64 bits, or a binary integer beyond 64 bits.
struct UnreadInteger {
  std::vector<std::string> path;  // from the top down: a dictionary's key, or an array's item number
  std::string what;               // as a message names it: the integer text "2abc"
};

// The caller releases the result; NULL with a message in *error (when given) for data that is not a
// property list the platform can hold. With unread given, an unread integer does not refuse the list: it is
// left out of its container (a dictionary loses the key too) and named in *unread, in the order read.
CFPropertyListRef propertyListFromBytes(const char* bytes, size_t length, CFOptionFlags options,
                                        CFPropertyListFormat* format, std::string* error,
                                        std::vector<UnreadInteger>* unread = nullptr);
// False with a message for an object that is not a property list or a format the platform cannot write.
bool propertyListToBytes(CFPropertyListRef plist, CFPropertyListFormat format, std::string* bytes, std::string* error);

}  // namespace platform::cf

#pragma GCC visibility pop
