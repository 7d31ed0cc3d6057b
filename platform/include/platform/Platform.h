// The one header a print-dialog extension includes.
#pragma once

#include "AppleHelp.h"
#include "CFPlugInCOM.h"
#include "CoreFoundation.h"
#include "CoreGraphics.h"
#include "Files.h"
#include "HIToolbox.h"
#include "IconServices.h"
#include "ImageIO.h"
#include "MacTypes.h"
#include "MemoryManager.h"
#include "PPDLib.h"
#include "PrintCore.h"
#include "QuickDraw.h"
#include "QuickTime.h"
