// The image cache over the bundle's resources. The state is class-wide: one set of dictionaries per
// process, shared by every instance. Instances are counted so that a second dialog joins the set that
// is in place instead of replacing it (which would leak the first set and leave the first dialog's
// cache torn down under it), and the set lives until the last instance goes.
#include "images/image_import_manager.h"

#include <stdlib.h>
#include <string.h>

CFMutableDictionaryRef ImageImportManager::fsSpecs = NULL;
CFMutableDictionaryRef ImageImportManager::components = NULL;
CFMutableDictionaryRef ImageImportManager::icons = NULL;
CFMutableDictionaryRef ImageImportManager::images = NULL;

namespace {

// Live instances; the class-wide set exists while this is above zero.
long gInstanceCount = 0;

// The number of UTF-16 units a name record really holds: its count, never more than its array.
CFIndex nameLength(const HFSUniStr255* name) {
  const CFIndex capacity = (CFIndex)(sizeof(name->unicode) / sizeof(name->unicode[0]));
  return name->length > capacity ? capacity : (CFIndex)name->length;
}

// Stores a heap copy of fsSpec under key; a copy that it replaces is freed.
void storeSpecCopy(CFMutableDictionaryRef fsSpecDictionary, CFStringRef key, const FSSpec* fsSpec) {
  FSSpec* copy = (FSSpec*)malloc(sizeof(FSSpec));
  if (copy == NULL) return;
  memcpy(copy, fsSpec, sizeof(FSSpec));
  const void* previous = NULL;
  Boolean hadPrevious = CFDictionaryGetValueIfPresent(fsSpecDictionary, key, &previous);
  CFDictionarySetValue(fsSpecDictionary, key, copy);
  if (hadPrevious) free((void*)previous);
}

// The dictionaries' values, in one array the caller frees; NULL when there are none.
const void** copyValues(CFDictionaryRef dictionary, CFIndex* count) {
  *count = CFDictionaryGetCount(dictionary);
  if (*count <= 0) return NULL;
  const void** values = (const void**)calloc((size_t)*count, sizeof(const void*));
  if (values == NULL) {
    *count = 0;
    return NULL;
  }
  CFDictionaryGetKeysAndValues(dictionary, NULL, values);
  return values;
}

// Disposes of every value of *member that is not none with dispose, then releases the dictionary and
// resets the member.
void tearDown(CFMutableDictionaryRef* member, void (*dispose)(const void* value)) {
  if (*member == NULL) return;
  CFIndex count = 0;
  const void** values = copyValues(*member, &count);
  for (CFIndex i = 0; i < count; i++)
    if (values[i] != NULL) dispose(values[i]);
  free(values);
  CFRelease(*member);
  *member = NULL;
}

void closeImporter(const void* value) { CloseComponent((ComponentInstance)value); }
void releaseIcon(const void* value) { ReleaseIconRef((IconRef)value); }
void releaseImage(const void* value) { CGImageRelease((CGImageRef)value); }
void freeSpec(const void* value) { free((void*)value); }

CFMutableDictionaryRef createCacheDictionary() {
  return CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, NULL);
}

// The FSSpec the scan stored for name, or NULL.
const FSSpec* storedSpec(CFStringRef name) {
  const void* fsSpec = NULL;
  if (!CFDictionaryGetValueIfPresent(ImageImportManager::fsSpecs, name, &fsSpec)) return NULL;
  return (const FSSpec*)fsSpec;
}

// Opens an image through ImageIO; NULL when ImageIO is absent at run time or the file is no image.
CGImageRef loadImage(const FSSpec* fsSpec) {
  // ImageIO is linked weakly: without its library the function's address is NULL.
  if (CGImageSourceCreateWithURL == NULL) return NULL;
  CGImageRef image = NULL;
  FSRef ref;
  memset(&ref, 0, sizeof(ref));
  CFURLRef url = NULL;
  if (FSpMakeFSRef(fsSpec, &ref) == noErr) url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
  CGImageSourceRef source = url != NULL ? CGImageSourceCreateWithURL(url, NULL) : NULL;
  if (source != NULL && CGImageSourceGetStatus(source) == kCGImageStatusComplete)
    image = CGImageSourceCreateImageAtIndex(source, 0, NULL);
  if (source != NULL) CFRelease(source);
  if (url != NULL) CFRelease(url);
  return image;
}

// Makes an IconRef from the file's icon family; NULL when the file holds none.
IconRef loadIcon(const FSSpec* fsSpec) {
  IconRef icon = NULL;
  IconFamilyHandle family = (IconFamilyHandle)NewHandle(0);
  if (family == NULL) return NULL;
  if (ReadIconFile(fsSpec, &family) == noErr && family != NULL) {
    HLock((Handle)family);
    Size size = GetHandleSize((Handle)family);
    if (*family != NULL && size > 0 && GetIconRefFromIconFamilyPtr(*family, size, &icon) != noErr) icon = NULL;
    HUnlock((Handle)family);
  }
  if (family != NULL) DisposeHandle((Handle)family);
  return icon;
}

}  // namespace

// ImageImportManager: sets the class-wide cache up over the directory directory (input, by value) and
// scans it. When the cache is set up already, the scan adds this directory's files to it.
ImageImportManager::ImageImportManager(FSRef directory) {
  if (gInstanceCount == 0) {
    fsSpecs = createCacheDictionary();
    components = createCacheDictionary();
    icons = createCacheDictionary();
    images = createCacheDictionary();
  }
  gInstanceCount++;
  if (fsSpecs == NULL) return;
  (void)FSIterateContainer(&directory, 0, kFSCatInfoNodeFlags, true, true, ImageImportManagerFilterProc, fsSpecs);
}

// ~ImageImportManager: the last instance to go tears the cache down, closing and releasing what it made.
ImageImportManager::~ImageImportManager() {
  if (gInstanceCount == 0) return;
  if (--gInstanceCount > 0) return;
  tearDown(&components, closeImporter);
  tearDown(&icons, releaseIcon);
  tearDown(&images, releaseImage);
  tearDown(&fsSpecs, freeSpec);
}

// ImageImportManagerFilterProc: records each file the walk offers under its name and under its
// directory's name, a slash and its name. yourDataPtr: the fsSpecs dictionary. Always false, so the
// walk goes on.
Boolean ImageImportManagerFilterProc(Boolean containerChanged, ItemCount currentLevel, const FSCatalogInfo* catalogInfo,
                                     const FSRef* ref, const FSSpec* fsSpec, const HFSUniStr255* name,
                                     void* yourDataPtr) {
  (void)containerChanged;
  (void)currentLevel;
  CFMutableDictionaryRef fsSpecDictionary = (CFMutableDictionaryRef)yourDataPtr;
  if (catalogInfo == NULL || ref == NULL || fsSpec == NULL || name == NULL || fsSpecDictionary == NULL) return false;
  // Directories make no entry; the walk still descends into them.
  if (catalogInfo->nodeFlags & kFSNodeIsDirectoryMask) return false;

  CFStringRef fileName = CFStringCreateWithCharacters(kCFAllocatorDefault, name->unicode, nameLength(name));
  if (fileName == NULL) return false;
  storeSpecCopy(fsSpecDictionary, fileName, fsSpec);

  // A parent that cannot be found or named leaves its name empty: the key is then "/name".
  FSRef parent;
  memset(&parent, 0, sizeof(parent));
  HFSUniStr255 parentName;
  memset(&parentName, 0, sizeof(parentName));
  (void)FSGetParentRef(ref, &parent);
  (void)FSGetFileDirName(&parent, &parentName);
  CFStringRef directoryName =
      CFStringCreateWithCharacters(kCFAllocatorDefault, parentName.unicode, nameLength(&parentName));
  CFStringRef qualifiedName = directoryName != NULL ? CFStringCreateWithFormat(kCFAllocatorDefault, NULL,
                                                                               CFSTR("%@/%@"), directoryName, fileName)
                                                    : NULL;
  if (qualifiedName != NULL) storeSpecCopy(fsSpecDictionary, qualifiedName, fsSpec);

  if (qualifiedName != NULL) CFRelease(qualifiedName);
  if (directoryName != NULL) CFRelease(directoryName);
  CFRelease(fileName);
  return false;
}

// componentForFilename: the graphics importer for the file named name, opened on the first request;
// NULL when the name is unknown, the file cannot be opened (remembered) or no cache is set up.
GraphicsImportComponent ImageImportManager::componentForFilename(CFStringRef name) {
  if (name == NULL || components == NULL || fsSpecs == NULL) return NULL;
  const void* cached = NULL;
  if (CFDictionaryGetValueIfPresent(components, name, &cached)) return (GraphicsImportComponent)cached;
  const FSSpec* fsSpec = storedSpec(name);
  if (fsSpec == NULL) return NULL;
  ComponentInstance importer = NULL;
  if (GetGraphicsImporterForFileWithFlags(fsSpec, &importer, kDontUseValidateToFindGraphicsImporter) != noErr)
    importer = NULL;
  CFDictionarySetValue(components, name, importer);
  return importer;
}

// iconForFilename: the IconRef made from the file named name, on the first request; NULL as above.
IconRef ImageImportManager::iconForFilename(CFStringRef name) {
  if (name == NULL || icons == NULL || fsSpecs == NULL) return NULL;
  const void* cached = NULL;
  if (CFDictionaryGetValueIfPresent(icons, name, &cached)) return (IconRef)cached;
  const FSSpec* fsSpec = storedSpec(name);
  if (fsSpec == NULL) return NULL;
  IconRef icon = loadIcon(fsSpec);
  CFDictionarySetValue(icons, name, icon);
  return icon;
}

// imageForFilename: the Quartz image loaded from the file named name, on the first request; NULL as
// above, and for every known name when ImageIO is absent.
CGImageRef ImageImportManager::imageForFilename(CFStringRef name) {
  if (name == NULL || images == NULL || fsSpecs == NULL) return NULL;
  const void* cached = NULL;
  if (CFDictionaryGetValueIfPresent(images, name, &cached)) return (CGImageRef)cached;
  const FSSpec* fsSpec = storedSpec(name);
  if (fsSpec == NULL) return NULL;
  CGImageRef image = loadImage(fsSpec);
  CFDictionarySetValue(images, name, image);
  return image;
}
