#include <lumquist/container/digita_image.h>
#include <lumquist/container/output_file.h>
#include <lumquist/imageinfo/image_info.h>
#include <lumquist/imageinfo/report_writer.h>

namespace lumquist {

ResultCode DigitaImage::saveImageInfo(const std::string& path, ReportForm form, OutputMode mode) const {
  ImageInfo info;
  const ResultCode got = getImageInfo(info);  // ERR_NOT_LOADED when nothing is loaded
  if (got != RESULT_OK) return got;
  const std::string report = formatImageInfo(info, form);
  // One write; a failed write or close removes the partial report.
  return writeOutputFile(path, ByteView(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()), mode);
}

ResultCode DigitaImage::saveImageInfo(const std::string& path, std::uint8_t propertiesFormat,
                                      OutputMode mode) const {
  return saveImageInfo(path, propertiesFormat == 1 ? ReportForm::properties : ReportForm::text, mode);
}

}  // namespace lumquist
