#pragma once

// The whole public interface of the lumquist library in one include, with
// -I PREFIX/include. The headers it brings can also be included one by one
// (<lumquist/image/digita_image.h>).

#include <lumquist/cxx20.h>
#include <lumquist/version.h>

// Image container: the marker block and its segment walks, the primary
// image, the Digita check, JPEG editing, byte views and byte order, the
// result codes and their messages, output files.
#include <lumquist/container/byte_order.h>
#include <lumquist/container/bytes.h>
#include <lumquist/container/capture_time.h>
#include <lumquist/container/ifd_entry.h>
#include <lumquist/container/jpeg_edit.h>
#include <lumquist/container/marker_block.h>
#include <lumquist/container/output_file.h>
#include <lumquist/container/primary_image.h>
#include <lumquist/container/result_code.h>
#include <lumquist/container/result_messages.h>
#include <lumquist/container/segment.h>

// Embedded media: FlashPix contents list and property sets, thumbnail and
// its PNG, screen nail, sound note, colour conversion.
#include <lumquist/media/audio.h>
#include <lumquist/media/colour.h>
#include <lumquist/media/contents_list.h>
#include <lumquist/media/property_set.h>
#include <lumquist/media/screen_nail.h>
#include <lumquist/media/thumbnail.h>
#include <lumquist/media/thumbnail_png.h>

// Image info: the record, its report in text, properties or JSON form, the
// reader of the first two.
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_reader.h>
#include <lumquist/imageinfo/report_writer.h>

// The image object: one loaded file and every part of it, on top of the rest.
#include <lumquist/image/digita_image.h>
