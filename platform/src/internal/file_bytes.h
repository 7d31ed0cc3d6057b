// Reading the files the platform is handed from outside (tickets, PPDs, property lists, pictures, help
// pages) whole into memory, never more than a limit: a file of gigabytes, /dev/zero or a pipe that never
// ends is refused as soon as the limit is passed, before anything parses it.
#pragma once

#include <cstddef>
#include <string>

#pragma GCC visibility push(default)

namespace platform::internal {

// Limits far above any real file of each kind, and low enough that the parsers behind them answer well
// within a second on the worst file they let through (see the parse benchmarks).
// Settings tickets, Info.plists, strings tables and nibs: real ones are a few kilobytes, the largest
// nibs and strings tables some hundreds.
constexpr size_t kMaxPropertyListFileBytes = 4 << 20;
// Real PPD files reach about a megabyte; libcups reads the file once, so the bytes cost little, but
// their groups and options cost more (see the counts in compiled_ppd.cpp).
constexpr size_t kMaxPPDFileBytes = 4 << 20;
// A status picture is a few hundred bytes; this still holds the largest picture the decoder accepts.
constexpr size_t kMaxImageFileBytes = 16 << 20;
// A help page is tens of kilobytes of HTML.
constexpr size_t kMaxHelpPageBytes = 4 << 20;

// Which files a reader takes. Resources of a bundle are files, and nothing else may stand in their
// place: a pipe would wait for a writer. A file the user names may also be a pipe or a device.
enum class FileKinds { regularOnly, anyReadable };

// The whole file at path into *bytes; false with *why (when given) saying in a few words why not: no
// such file, permission denied, a directory, not a regular file, larger than the limit, a read error.
bool readFileBytes(const std::string& path, size_t limit, std::string* bytes, std::string* why = nullptr,
                   FileKinds kinds = FileKinds::regularOnly);

// Whether path names a regular file of more than limit bytes: one a reader refused for its size alone.
bool isRegularFileLargerThan(const std::string& path, size_t limit);

// "4 MB" for a limit, as messages name it.
std::string sizeInWords(size_t bytes);

}  // namespace platform::internal

#pragma GCC visibility pop
