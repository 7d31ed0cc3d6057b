/*
 * Decides whether a file can be loaded into this process as a shared object, without loading it,
 * and gives the reason in words when it cannot. The file must be a regular one whose ELF header
 * agrees with that of the running library in class, byte order and machine. The size is then
 * compared with the furthest byte that the header tables and the segments claim, which finds a
 * file cut short. The checks build on each other: no field is used before those that give it
 * meaning have passed.
 */
#include "driver/shared_object_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "internal/file_descriptor.h"

namespace platform::driver {
namespace {

// Returns false so that a check can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Reads exactly length bytes at offset; false on a short read or an error.
bool readAt(int fd, uint64_t offset, void* buffer, size_t length) {
  // pread may return fewer bytes than asked for, so the loop goes on from where it stopped. A
  // signal only means another try, while 0 is the end of the file.
  auto* bytes = static_cast<char*>(buffer);
  while (length > 0) {
    ssize_t got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

// offset + length, held at the largest value instead of wrapping, so a hostile header cannot seem small.
uint64_t extentEnd(uint64_t offset, uint64_t length) {
  // Compares before adding: with an offset 10 below the maximum and a length of 20 the sum would
  // wrap to 9, but the result is UINT64_MAX, which exceeds the size of any real file.
  return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

// The ELF header of the platform library itself, as the loader mapped it: its class, byte order and
// machine are this process's, whatever the build's target.
const ElfW(Ehdr) * ownHeader() {
  Dl_info info{};
  // dladdr gives the base address of the library containing this function, and the ELF header is
  // mapped there.
  if (!dladdr(reinterpret_cast<void*>(&checkSharedObjectFile), &info) || !info.dli_fbase) return nullptr;
  return static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
}

std::string classWords(unsigned char elfClass) {
  if (elfClass == ELFCLASS32) return "32-bit code";
  if (elfClass == ELFCLASS64) return "64-bit code";
  return "code of no known word size (ELF class " + std::to_string(elfClass) + ")";
}

std::string byteOrderWords(unsigned char byteOrder) {
  if (byteOrder == ELFDATA2LSB) return "little-endian";
  if (byteOrder == ELFDATA2MSB) return "big-endian";
  return "of no known byte order (ELF data " + std::to_string(byteOrder) + ")";
}

}  // namespace

bool checkSharedObjectFile(const std::string& path, std::string* error) {
  // Without O_NONBLOCK an open of a pipe waits for a writer; a pipe is refused below without a read.
  internal::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return fail(error, path + " cannot be read: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(error, path + " cannot be read: " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(error, path + " is a folder, a pipe or a device, not a file");
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  if (size == 0) return fail(error, path + " is empty");
  auto cutShort = [&](uint64_t declared) {
    return fail(error, path + " is cut short: it declares " + std::to_string(declared) + " bytes and holds " +
                           std::to_string(size));
  };

  ElfW(Ehdr) header{};
  // A file shorter than the header is still read as far as it goes, so a 3-byte text is called no
  // executable, while one that begins as ELF and then stops is cut short.
  const size_t headerRead = static_cast<size_t>(std::min<uint64_t>(size, sizeof(header)));
  if (!readAt(file.get(), 0, &header, headerRead)) return fail(error, path + " cannot be read");
  if (headerRead < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return fail(error, path + " is not an executable of this system (no ELF header)");
  }
  const ElfW(Ehdr)* own = ownHeader();
  if (!own) return fail(error, "the platform library cannot read its own ELF header");
  if (headerRead < sizeof(header)) return cutShort(sizeof(header));
  // Class and byte order are single bytes at fixed places. The wider fields further down can be
  // read correctly only once both agree.
  if (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS]) {
    return fail(error, path + " is " + classWords(header.e_ident[EI_CLASS]) + "; this process is " +
                           classWords(own->e_ident[EI_CLASS]));
  }
  if (header.e_ident[EI_DATA] != own->e_ident[EI_DATA]) {
    return fail(error, path + " is " + byteOrderWords(header.e_ident[EI_DATA]) + "; this process is " +
                           byteOrderWords(own->e_ident[EI_DATA]));
  }
  if (header.e_machine != own->e_machine) {
    return fail(error, path + " is built for another machine (ELF machine " + std::to_string(header.e_machine) +
                           ", this process is " + std::to_string(own->e_machine) + ")");
  }
  if (header.e_type != ET_DYN)
    return fail(error, path + " is not a shared object (ELF type " + std::to_string(header.e_type) + ")");
  // The table is read straight into an array of this type, so its entries must have that very
  // size.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr))) {
    return fail(error, path + " has no program headers the loader can read");
  }

  // Widened to 64 bits before multiplying. With a table at 64 and 9 entries of 56 bytes, the file
  // must hold at least 568 bytes.
  uint64_t declared = extentEnd(header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize);
  if (header.e_shoff != 0) {
    declared = std::max(declared, extentEnd(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize));
  }
  // Checked before the table is read, so the read below stays within the file.
  if (declared > size) return cutShort(declared);

  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!readAt(file.get(), header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)))) {
    return fail(error, path + " cannot be read");
  }
  for (const ElfW(Phdr) & segment : segments) {
    // A segment without bytes in the file needs none, whatever its offset says.
    if (segment.p_filesz > 0) declared = std::max(declared, extentEnd(segment.p_offset, segment.p_filesz));
  }
  if (declared > size) return cutShort(declared);
  return true;
}

}  // namespace platform::driver
