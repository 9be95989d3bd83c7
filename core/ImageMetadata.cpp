#include "ImageMetadata.h"
