#pragma once

#include "UploadManagerNoQueueDelegate.h"

// The owner of the queued engine's list: the same four operations as the one-at-a-time engine's.
using UploadManagerDelegate = UploadManagerNoQueueDelegate;
