// Whether a plug-in's executable is a whole shared object this process can load, read from the file
// before the dynamic loader maps it: the loader maps each segment as the file declares it, and a
// segment that the file does not hold faults (SIGBUS) when the loader first touches it.
#pragma once

#include <string>

#pragma GCC visibility push(default)

namespace platform::driver {

// True when the file at path (input) is a regular file holding an ELF shared object of this process's
// class, byte order and machine, with its program headers, every segment and its section headers inside
// the file. Otherwise false, with what is wrong in error (output, may be NULL). Never blocks on a pipe.
bool checkSharedObjectFile(const std::string& path, std::string* error);

}  // namespace platform::driver

#pragma GCC visibility pop
