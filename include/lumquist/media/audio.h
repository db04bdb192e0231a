#pragma once

// The sound note: the FlashPix stream "Audio Stream". It begins in the first
// stream-data segment carrying the entry's index and continues through the
// segments that lie directly behind it, whatever their type and index; of
// each only the marker FF E2 is tested. A segment's payload is its bytes from
// offset 17 to its end (start + 2 + L). The stream opens with a 28-byte header
// that is not part of the note: the note is the next entity size − 28 bytes,
// payload after payload.
//
// "Audio Info" is a property-set stream of which property 2, a 32-bit
// integer, is read and not interpreted.

#include <lumquist/cxx20.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include <lumquist/container/bytes.h>
#include <lumquist/container/result_code.h>

namespace lumquist {

inline constexpr std::string_view kAudioStreamName = "Audio Stream";
inline constexpr std::string_view kAudioInfoName = "Audio Info";
inline constexpr std::uint32_t kAudioStreamHeaderSize = 28;
inline constexpr std::uint32_t kAudioInfoProperty = 2;

// One walk over the segments of the sound note.
struct AudioCursor {
  ByteView block;
  std::uint64_t segmentOffset = 0;  // of the segment to read next, in the block
  std::uint32_t totalSize = 0;      // the entry's entity size
  std::uint32_t remaining = 0;      // note bytes still wanted; equal to totalSize before the first chunk
};

// Fills *cursor for the "Audio Stream" of the block. Returns 0;
// ERR_NO_AUDIO when cursor is null or no stream-data segment carries the
// entry's index; ERR_NO_AUDIO_STREAM_ENTRY when no entry's name contains
// "Audio Stream"; ERR_BAD_DATA_FORMAT when the entity size is below the
// 28-byte stream header. *cursor is written only on success.
ResultCode openAudioStream(ByteView block, AudioCursor* cursor);

// The next run of note bytes, inside the block. When nothing is wanted any
// more: 0 and an empty chunk, the cursor unchanged. Otherwise, on success,
// the chunk (empty when the first payload holds just the stream header) and
// the cursor moved to the segment behind. Fails with ERR_BAD_DATA_FORMAT when the segment's header
// or the segment itself does not lie wholly inside the block, or the first
// payload cannot hold the stream header; with ERR_APP_MARKERS_CORRUPT when the
// segment is not APP2 or its length field is below 17. On failure neither the
// chunk nor the cursor is changed.
ResultCode nextAudioChunk(AudioCursor& cursor, ByteView& chunk);

// Calls visit(ByteView chunk) -> ResultCode for every chunk of the block's
// sound note, in order, as views into the block: openAudioStream, then
// nextAudioChunk until no byte is wanted any more (an empty first chunk does
// not end the note). Returns 0, or the first failure of either or of visit.
template <class Visit>
ResultCode forEachAudioChunk(ByteView block, Visit&& visit) {
  AudioCursor cursor;
  if (const ResultCode rc = openAudioStream(block, &cursor); rc != RESULT_OK) return rc;
  while (cursor.remaining != 0) {
    ByteView chunk;
    if (const ResultCode rc = nextAudioChunk(cursor, chunk); rc != RESULT_OK) return rc;
    if (const ResultCode rc = visit(chunk); rc != RESULT_OK) return rc;
  }
  return RESULT_OK;
}

// Every chunk of the note, collected by forEachAudioChunk. Returns 0, its
// failure, or ERR_INTERNAL when the list cannot grow; after a failure
// `chunks` holds the chunks yielded before it.
ResultCode collectAudioChunks(ByteView block, std::vector<ByteView>& chunks);

// Property 2 of the "Audio Info" stream (0 when the set has none; the last
// one counts). Returns 0; ERR_NO_AUDIO_INFO_ENTRY when no entry's name
// contains "Audio Info"; ERR_NO_AUDIO_INFO when no stream-data segment carries
// its index; ERR_APP_MARKERS_CORRUPT when the property set reaches beyond the
// block. `value` is written only on success.
ResultCode getAudioInfo(ByteView block, std::int32_t& value);

}  // namespace lumquist
