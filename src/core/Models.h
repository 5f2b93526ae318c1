#pragma once

// The stored and exchanged records of the whole system, in one include.
#include "AppSettings.h"
#include "DownloadItem.h"
#include "DownloadQuality.h"
#include "LibraryEntry.h"
#include "MonitoredChannel.h"
#include "StatusFeed.h"
#include "VideoMetadata.h"
