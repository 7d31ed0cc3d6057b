// Graphics importers: a decoded GIF that draws itself into a port at its destination.
#include "CoreGraphics/gif_decoder.h"
#include "Files/file_table.h"
#include "QuickDraw/port_internal.h"
#include "objects/live_registry.h"
#include "platform/QuickTime.h"

struct ComponentInstanceRecord {
  platform::images::DecodedImage image;
  CGrafPtr port = nullptr;
  Rect destination{};
  std::string path;  // the file it was opened on
};

namespace {

using platform::images::GifDecodeStatus;

constinit platform::objects::LiveRegistry<ComponentInstanceRecord, ComponentInstance> gImporters("Component");

ComponentInstanceRecord* importerFrom(ComponentInstance ci) { return gImporters.find(ci); }

Rect naturalBounds(const platform::images::DecodedImage& image) {
  return Rect{0, 0, static_cast<SInt16>(image.height), static_cast<SInt16>(image.width)};
}

OSErr statusForDecode(GifDecodeStatus status) {
  switch (status) {
    case GifDecodeStatus::unreadable:
      return fnfErr;
    case GifDecodeStatus::notGif:
      return noCodecErr;
    default:
      return codecBadDataErr;
  }
}

}  // namespace

extern "C" {

// Finds the importer by the file's contents, so the flags (which only skip validation) change nothing.
OSErr GetGraphicsImporterForFileWithFlags(const FSSpec* theFile, ComponentInstance* gi, long flags) {
  (void)flags;
  if (!gi) return paramErr;
  *gi = nullptr;
  if (!theFile) return paramErr;
  std::optional<std::string> path = platform::files::pathOfSpec(theFile);
  if (!path) return fnfErr;
  platform::images::DecodedImage image;
  const GifDecodeStatus status = platform::images::decodeGifFile(*path, &image);
  if (status != GifDecodeStatus::ok) return statusForDecode(status);

  auto* importer = new ComponentInstanceRecord;
  importer->image = std::move(image);
  importer->path = *path;
  importer->destination = naturalBounds(importer->image);
  *gi = gImporters.add(importer);
  return noErr;
}

// The importer draws into port from now on; gd is not needed for raster ports. NULL means the current port.
ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd) {
  (void)gd;
  ComponentInstanceRecord* importer = importerFrom(ci);
  if (!importer) return badComponentInstance;
  if (!port) GetPort(&port);
  if (!platform::drawing::portIsLive(port)) return paramErr;
  importer->port = port;
  return noErr;
}

ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBoundsOut) {
  ComponentInstanceRecord* importer = importerFrom(ci);
  if (!importer) return badComponentInstance;
  if (!naturalBoundsOut) return paramErr;
  *naturalBoundsOut = naturalBounds(importer->image);
  return noErr;
}

ComponentResult GraphicsImportSetDestRect(GraphicsImportComponent ci, const Rect* destRect) {
  ComponentInstanceRecord* importer = importerFrom(ci);
  if (!importer) return badComponentInstance;
  if (!destRect) return paramErr;
  importer->destination = *destRect;
  return noErr;
}

ComponentResult GraphicsImportGetDestRect(GraphicsImportComponent ci, Rect* destRect) {
  ComponentInstanceRecord* importer = importerFrom(ci);
  if (!importer) return badComponentInstance;
  if (!destRect) return paramErr;
  *destRect = importer->destination;
  return noErr;
}

// Draws the image at its natural size with its top-left corner at the destination's, over what the port
// shows (transparent pixels leave it as it is). Nothing is clipped to the destination.
ComponentResult GraphicsImportDraw(GraphicsImportComponent ci) {
  ComponentInstanceRecord* importer = importerFrom(ci);
  if (!importer) return badComponentInstance;
  if (!platform::drawing::portIsLive(importer->port)) return paramErr;  // no port set, or the port is gone
  const platform::images::DecodedImage& image = importer->image;
  const bool ok = platform::drawing::drawPixelsInPort(importer->port, image.pixels, image.width, image.height,
                                                      importer->destination.left, importer->destination.top);
  if (ok) {
    Point corner{importer->destination.top, importer->destination.left};
    platform::drawing::notePictureInPort(importer->port, corner, importer->path);
  }
  return ok ? noErr : codecBadDataErr;
}

OSErr CloseComponent(ComponentInstance aComponentInstance) {
  ComponentInstanceRecord* importer = importerFrom(aComponentInstance);
  if (!importer) return invalidComponentID;
  gImporters.remove(aComponentInstance);
  delete importer;
  return noErr;
}

}  // extern "C"
