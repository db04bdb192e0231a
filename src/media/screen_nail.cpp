#include <lumquist/media/screen_nail.h>

#include <optional>

#include <lumquist/media/property_set.h>

namespace lumquist {

ResultCode locateScreenNail(ByteView block, ScreenNailLocation& out) {
  PropertySection section;
  if (const ResultCode rc = findStreamPropertySection(block, kScreenNailStreamName, ERR_NO_SCREEN_NAIL_ENTRY,
                                                      ERR_NO_SCREEN_NAIL_APP2, section);
      rc != RESULT_OK) {
    return rc;
  }

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<PropertyByteArray> jpeg;
  const ResultCode walked = forEachProperty(block, section, [&](const PropertyEntry& entry) -> ResultCode {
    switch (entry.id) {
      case kScreenNailJpegProperty: {
        PropertyByteArray array;
        const ResultCode rc = readPropertyByteArray(block, section, entry, array);
        if (rc == RESULT_OK) jpeg = array;
        return rc;
      }
      case kScreenNailWidthProperty:
        return readPropertyInt(block, section, entry, width);
      case kScreenNailHeightProperty:
        return readPropertyInt(block, section, entry, height);
      default:
        return RESULT_OK;
    }
  });
  if (walked != RESULT_OK) return walked;

  if (!jpeg || jpeg->size == 0) return ERR_SCREEN_NAIL_CORRUPT;
  ByteView bytes;
  if (const ResultCode rc = propertyBytes(block, *jpeg, bytes); rc != RESULT_OK) return rc;
  // Shorter than four bytes cannot hold both markers.
  const std::size_t n = bytes.size();
  if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[n - 2] != 0xFF || bytes[n - 1] != 0xD9) {
    return ERR_SCREEN_NAIL_CORRUPT;
  }

  out.jpeg = bytes;
  out.width = static_cast<std::int32_t>(width);
  out.height = static_cast<std::int32_t>(height);
  return RESULT_OK;
}

}  // namespace lumquist
