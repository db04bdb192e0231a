#include <lumquist/media/audio.h>

#include <algorithm>
#include <new>

#include <lumquist/container/marker_block.h>
#include <lumquist/media/contents_list.h>
#include <lumquist/media/property_set.h>

#include "container/flashpix.h"

namespace lumquist {

ResultCode openAudioStream(ByteView block, AudioCursor* cursor) {
  if (!cursor) return ERR_NO_AUDIO;
  std::uint32_t size = 0;
  const int index = findContentsEntry(block, kAudioStreamName, &size);
  if (index < 0) return ERR_NO_AUDIO_STREAM_ENTRY;
  const auto stream = findStream(block, static_cast<std::uint16_t>(index));
  if (!stream) return ERR_NO_AUDIO;
  if (size < kAudioStreamHeaderSize) return ERR_BAD_DATA_FORMAT;
  *cursor = AudioCursor{block, stream->offset, size, size};
  return RESULT_OK;
}

ResultCode nextAudioChunk(AudioCursor& cursor, ByteView& chunk) {
  if (cursor.remaining == 0) {
    chunk = ByteView{};
    return RESULT_OK;
  }
  const auto segment = segmentAt(cursor.block, cursor.segmentOffset);
  if (!segment) return ERR_BAD_DATA_FORMAT;
  if (segment->marker != kMarkerApp2 || segment->lengthField() < kFlashPixStreamDataOffset) {
    return ERR_APP_MARKERS_CORRUPT;
  }
  if (!segment->whole()) return ERR_BAD_DATA_FORMAT;

  ByteView payload = segment->bytes.subspan(kFlashPixStreamDataOffset);
  std::uint32_t remaining = cursor.remaining;
  if (cursor.totalSize == cursor.remaining) {
    if (payload.size() < kAudioStreamHeaderSize || remaining < kAudioStreamHeaderSize) return ERR_BAD_DATA_FORMAT;
    payload = payload.subspan(kAudioStreamHeaderSize);
    remaining -= kAudioStreamHeaderSize;
  }
  const std::size_t n = std::min<std::size_t>(payload.size(), remaining);
  remaining -= static_cast<std::uint32_t>(n);

  chunk = payload.first(n);
  cursor.segmentOffset = segment->declaredEnd;
  cursor.remaining = remaining;
  return RESULT_OK;
}

ResultCode getAudioInfo(ByteView block, std::int32_t& value) {
  PropertySection section;
  if (const ResultCode rc =
          findStreamPropertySection(block, kAudioInfoName, ERR_NO_AUDIO_INFO_ENTRY, ERR_NO_AUDIO_INFO, section);
      rc != RESULT_OK) {
    return rc;
  }

  std::uint32_t found = 0;
  const ResultCode walked = forEachProperty(block, section, [&](const PropertyEntry& entry) -> ResultCode {
    return entry.id == kAudioInfoProperty ? readPropertyInt(block, section, entry, found) : RESULT_OK;
  });
  if (walked != RESULT_OK) return walked;
  value = static_cast<std::int32_t>(found);
  return RESULT_OK;
}

ResultCode collectAudioChunks(ByteView block, std::vector<ByteView>& chunks) {
  chunks.clear();
  // std::vector reports a failed allocation by throwing; it ends here.
  try {
    return forEachAudioChunk(block, [&chunks](ByteView chunk) {
      chunks.push_back(chunk);
      return RESULT_OK;
    });
  } catch (const std::bad_alloc&) {
    return ERR_INTERNAL;
  }
}

}  // namespace lumquist
