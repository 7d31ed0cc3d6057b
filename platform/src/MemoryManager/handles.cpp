// Relocatable blocks: a handle points at a master pointer, which points at the block.
#include <cstdlib>
#include <cstring>

#include "objects/live_registry.h"
#include "platform/MemoryManager.h"

namespace {

// The master pointer comes first, so that the handle is the address of the block's record.
struct Block {
  Ptr data;
  Size size;
  bool locked;
};
static_assert(offsetof(Block, data) == 0);

OSErr lastError = noErr;

// Handles alive, so that a handle the Memory Manager never gave out is refused rather than followed.
constinit platform::objects::LiveRegistry<Block, Handle> gHandles("Handle");

Block* blockOf(Handle h) { return gHandles.find(h); }

// Never NULL, even for an empty block, so that a master pointer always points somewhere.
Ptr allocate(Size size) { return static_cast<Ptr>(std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1)); }

}  // namespace

extern "C" {

Handle NewHandle(Size byteCount) {
  if (byteCount < 0) {
    lastError = paramErr;
    return nullptr;
  }
  Ptr data = allocate(byteCount);
  auto* block = data ? new Block{data, byteCount, false} : nullptr;
  if (!block) {
    std::free(data);
    lastError = memFullErr;
    return nullptr;
  }
  lastError = noErr;
  return gHandles.add(block);
}

void DisposeHandle(Handle h) {
  Block* block = blockOf(h);
  if (!block) {
    lastError = nilHandleErr;
    return;
  }
  gHandles.remove(h);
  std::free(block->data);
  delete block;
  lastError = noErr;
}

Size GetHandleSize(Handle h) {
  Block* block = blockOf(h);
  lastError = block ? OSErr(noErr) : OSErr(nilHandleErr);
  return block ? block->size : 0;
}

void SetHandleSize(Handle h, Size newSize) {
  Block* block = blockOf(h);
  if (!block) {
    lastError = nilHandleErr;
    return;
  }
  if (newSize < 0) {
    lastError = paramErr;
    return;
  }
  if (newSize <= block->size) {
    block->size = newSize;
    lastError = noErr;
    return;
  }
  // A locked block cannot move, and this one cannot grow where it is.
  if (block->locked) {
    lastError = memLockedErr;
    return;
  }
  // Growing always moves the block, as it may on the platform, so that a stale dereference shows.
  Ptr data = allocate(newSize);
  if (!data) {
    lastError = memFullErr;
    return;
  }
  std::memcpy(data, block->data, static_cast<size_t>(block->size));
  std::free(block->data);
  block->data = data;
  block->size = newSize;
  lastError = noErr;
}

void HLock(Handle h) {
  Block* block = blockOf(h);
  if (block) block->locked = true;
  lastError = block ? OSErr(noErr) : OSErr(nilHandleErr);
}

void HUnlock(Handle h) {
  Block* block = blockOf(h);
  if (block) block->locked = false;
  lastError = block ? OSErr(noErr) : OSErr(nilHandleErr);
}

OSErr MemError(void) { return lastError; }

}  // extern "C"
