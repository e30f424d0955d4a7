#include "PictureThumbnailModel.h"
