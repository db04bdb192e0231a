#pragma once

// Reads an image-info report, as writeImageInfo writes it, back into a
// record (numbers in host order).
//
// The reader expects exactly the writer's 129 rows in the writer's order; it
// does not look rows up by key. Each row's label (text form) or key
// (properties form) is scanned up to its separator (TAB or '=', at most 102
// characters) and compared whole with the one expected there; the first
// difference ends the read with ERR_IMAGE_INFO_FIELD_ORDER. Values are
// scanned with C formatted input (fscanf), quirks included: a numeric value
// skips leading whitespace, line ends too, so a missing value lets the next
// row be read normally, and characters that stop a value stay in the stream
// and become the start of the next label.
//
// What a report does not carry reads back differently: the low byte of the
// two versions and bits 31-24 of date and time come back as 0; scaled values
// go through single precision and keep only their printed decimals; a text
// keeps at most its field's width - 1 characters (a longer one fails the
// next row) and the bytes behind its NUL are left as they were.
//
// A value that does not parse leaves its field unchanged. The file type
// comes back as the characters of its line, at most four: the text form
// takes them as they stand behind the TAB; the properties form drops the
// blanks the writer puts in front of a shorter type, so a type that itself
// begins with blanks comes back without them.
//
// The record is not cleared first; after a failure it holds the rows before
// the failing one (and perhaps that row's value) and must be treated as
// undefined.

#include <lumquist/cxx20.h>

#include <cstdio>
#include <string>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

namespace lumquist {

// Chooses the form by the path's ending, byte for byte: ".txt" reads the text
// form; otherwise ".properties" behind at least one character reads the
// properties form; anything else gives ERR_IMAGE_INFO_FILE_TYPE and opens
// nothing. Returns ERR_CANT_OPEN when the file cannot be opened, ERR_INTERNAL
// for a null path, or the form reader's result; the file is closed again.
ResultCode readImageInfo(const char* path, ImageInfo& record);
ResultCode readImageInfo(const std::string& path, ImageInfo& record);

// Read a report of one form from the current position of an open stream,
// which is left open and, on success, positioned behind the last row's line
// end and any whitespace after it; what follows is not read. The properties
// reader skips one leading comment line ('#' and at least one more
// character). Return 0, ERR_IMAGE_INFO_FIELD_ORDER, or ERR_INTERNAL when
// record or stream is null.
ResultCode readImageInfoText(ImageInfo* record, std::FILE* stream);
ResultCode readImageInfoProperties(ImageInfo* record, std::FILE* stream);

// The same over a report held in memory, in the text or properties form.
// ERR_IMAGE_INFO_FILE_TYPE for the JSON form, which has no reader, and for a
// form out of range; ERR_INTERNAL when no stream over the bytes can be had.
ResultCode readImageInfoBytes(ByteView report, ReportForm form, ImageInfo& record);

}  // namespace lumquist
