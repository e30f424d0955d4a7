#include "PictureTestSupport.h"
