#pragma once

// The image-info record as one JSON object (RFC 8259), for pipelines that
// read JSON rather than the text or properties report.
//
// The keys are the record's field names, in report order (the properties
// keys without "imageInfo."). The values:
// - numbers, decimal and hexadecimal rows alike, as JSON integers;
// - the scaled rows (hundredths, thousandths, white-balance gains) as JSON
//   numbers with exactly the digits the reports print ("12.34", "8.000",
//   "-1.50"): the report's text is placed in the output as it stands, never
//   passed through a double, so no digit is lost or added;
// - versions, date and time as the strings the reports print ("1.2.3",
//   "99/04/12", "15:30:45");
// - text fields and the file type as JSON strings of the field's bytes up to
//   its NUL, every byte sequence that is not valid UTF-8 replaced by U+FFFD;
// - the reserved words as arrays of integers.
// Keys and strings are encoded by nlohmann::json, not by hand. The object is
// written one key to a line, two blanks in front, and ends with a line end.

#include <string>

#include <lumquist/container/output_file.h>
#include <lumquist/container/result_code.h>
#include <lumquist/imageinfo/image_info.h>

namespace lumquist {

class DigitaImage;

std::string formatImageInfoJson(const ImageInfo& info);

// The save pattern over getImageInfo: ERR_NOT_LOADED when the image holds no
// file, getImageInfo's code (no file is created), or writeOutputFile's (a
// partial file is removed, ERR_BAD_WRITE).
ResultCode saveImageInfoJson(const DigitaImage& image, const std::string& path,
                             OutputMode mode = {});

}  // namespace lumquist
