// The one header a print-dialog extension includes.
#pragma once

#include "MacTypes.h"
#include "CoreFoundation.h"
#include "CFPlugInCOM.h"
#include "MemoryManager.h"
#include "QuickDraw.h"
#include "HIToolbox.h"
#include "PrintCore.h"
#include "PPDLib.h"
#include "AppleHelp.h"
#include "Files.h"
#include "QuickTime.h"
#include "IconServices.h"
#include "CoreGraphics.h"
#include "ImageIO.h"
