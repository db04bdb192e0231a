#pragma once

// The whole public interface of the lumquist library in one include.
// Installed as include/lumquist/lumquist.h; the subsystem headers beside it
// can also be included one by one ("container/digita_image.h").

// Image container: the image object, byte views, EXIF/TIFF navigation.
#include "container/byte_order.h"
#include "container/bytes.h"
#include "container/digita_image.h"
#include "container/jpeg_edit.h"
#include "container/marker_block.h"
#include "container/output_file.h"
#include "container/result_code.h"
#include "container/tiff.h"

// Command-line driver.
#include "driver/driver.h"
