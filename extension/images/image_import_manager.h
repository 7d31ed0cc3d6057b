// A process-wide cache over the bundle's resources: FSSpec records by name, and the importers,
// icons and images made from them, each made once.
#pragma once

#include "plugin/context.h"

class ImageImportManager {
 public:
  explicit ImageImportManager(FSRef directory);
  ~ImageImportManager();

  static GraphicsImportComponent componentForFilename(CFStringRef name);
  static IconRef iconForFilename(CFStringRef name);
  static CGImageRef imageForFilename(CFStringRef name);

  static CFMutableDictionaryRef fsSpecs;
  static CFMutableDictionaryRef components;
  static CFMutableDictionaryRef icons;
  static CFMutableDictionaryRef images;
};

Boolean ImageImportManagerFilterProc(Boolean containerChanged, ItemCount currentLevel, const FSCatalogInfo* catalogInfo,
                                     const FSRef* ref, const FSSpec* fsSpec, const HFSUniStr255* name,
                                     void* yourDataPtr);
