#pragma once

// One value of the image-info report, for the writers that show a few of
// them (the JSON form, the listing, the gallery).

#include <string>

#include <lumquist/imageinfo/image_info.h>

#include "imageinfo/report_rows.h"

namespace lumquist {

// Appends the value of one row as the report writes it behind the label
// (text form) or the key and "=" (properties form), without the line end.
void appendReportValue(std::string& out, const ReportRow& row, const ImageInfo& info, bool properties);

// The value of one row as the text form writes it.
std::string reportValue(const ReportRow& row, const ImageInfo& info);

}  // namespace lumquist
