// Components and graphics importers.
#pragma once

#include "Files.h"
#include "QuickDraw.h"

PLATFORM_BEGIN_DECLS

typedef struct ComponentInstanceRecord *ComponentInstance;
typedef ComponentInstance GraphicsImportComponent;
typedef SInt32 ComponentResult;

enum { kDontUseValidateToFindGraphicsImporter = 1L << 0 };

// Opens an importer on an image file; a file that is not a readable image is a non-zero status.
PLATFORM_API OSErr GetGraphicsImporterForFileWithFlags(const FSSpec *theFile, ComponentInstance *gi, long flags);
PLATFORM_API ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd);
PLATFORM_API ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect *naturalBounds);
PLATFORM_API ComponentResult GraphicsImportSetDestRect(GraphicsImportComponent ci, const Rect *destRect);
PLATFORM_API ComponentResult GraphicsImportGetDestRect(GraphicsImportComponent ci, Rect *destRect);
PLATFORM_API ComponentResult GraphicsImportDraw(GraphicsImportComponent ci);
PLATFORM_API OSErr CloseComponent(ComponentInstance aComponentInstance);

PLATFORM_END_DECLS
