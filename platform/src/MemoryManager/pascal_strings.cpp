// Pascal strings: a length byte followed by that many bytes.
#include "platform/MemoryManager.h"

extern "C" {

SInt16 PLstrcmp(ConstStr255Param str1, ConstStr255Param str2) {
  // NULL sorts before every string.
  if (!str1 || !str2) return str1 == str2 ? 0 : (str1 ? 1 : -1);
  unsigned length = str1[0] < str2[0] ? str1[0] : str2[0];
  for (unsigned i = 1; i <= length; ++i) {
    if (str1[i] != str2[i]) return str1[i] < str2[i] ? -1 : 1;
  }
  if (str1[0] != str2[0]) return str1[0] < str2[0] ? -1 : 1;
  return 0;
}

}  // extern "C"
