#pragma once

// The whole public interface of the lumquist library in one include.
// Installed as include/lumquist/lumquist.h; the subsystem headers beside it
// can also be included one by one ("container/digita_image.h").

// Image container: the image object, the marker block and its segments,
// EXIF/TIFF navigation to the Digita MakerNote, JPEG editing, byte views,
// the result codes and their messages, output files and their temporaries.
#include "container/byte_order.h"
#include "container/bytes.h"
#include "container/digita_image.h"
#include "container/flashpix.h"
#include "container/ifd_entry.h"
#include "container/jpeg_edit.h"
#include "container/maker_note.h"
#include "container/marker_block.h"
#include "container/output_file.h"
#include "container/result_code.h"
#include "container/result_messages.h"
#include "container/segment.h"
#include "container/temporary_files.h"
#include "container/tiff.h"

// Embedded media: FlashPix contents list and property sets, thumbnail,
// thumbnail PNG, screen nail, sound note, colour conversion.
#include "media/audio.h"
#include "media/colour.h"
#include "media/contents_list.h"
#include "media/property_set.h"
#include "media/screen_nail.h"
#include "media/thumbnail.h"
#include "media/thumbnail_png.h"

// Image info: the record, its report writer and reader, its JSON form.
#include "imageinfo/image_info.h"
#include "imageinfo/record_layout.h"
#include "imageinfo/report_json.h"
#include "imageinfo/report_reader.h"
#include "imageinfo/report_rows.h"
#include "imageinfo/report_writer.h"
