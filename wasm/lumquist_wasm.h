#pragma once

// The WebAssembly binding: a photo's bytes in, each of its parts out, the
// bytes the program writes for the same photo and file name. A plain C ABI
// over the wasm heap: the caller copies the photo in (lq_alloc, HEAPU8.set),
// asks for a part, and copies the part out of the view lq_data/lq_size give.
//
// A part's call returns 0 or the program's result code (a negative
// ResultCode); on failure lq_message names the line the program prints in
// its place (the code's message, or for the PNG the reason it was not
// written) and the part is empty. One lq_image is one loaded photo; it is
// not to be used from two threads at once.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The parts, in the program's terms: default outputs (_p.jpg, .txt, _s.jpg,
// _t.rgb, .wav), -j (.properties), --json (.json), --thumbnail-png (_t.png),
// and the line -l and -l --json print.
enum lq_part {
  LQ_PRIMARY = 0,
  LQ_REPORT_TEXT = 1,
  LQ_REPORT_PROPERTIES = 2,
  LQ_REPORT_JSON = 3,
  LQ_SCREEN_NAIL = 4,
  LQ_THUMBNAIL = 5,
  LQ_THUMBNAIL_PNG = 6,
  LQ_SOUND = 7,
  LQ_LISTING_TEXT = 8,
  LQ_LISTING_JSON = 9,
};

typedef struct lq_image lq_image;

void* lq_alloc(size_t size);
void lq_free(void* bytes);

lq_image* lq_new(void);
void lq_delete(lq_image* image);

// Takes a copy of the photo's `size` bytes (the caller may free them at
// once); `name` (UTF-8, NUL-terminated) is the file name the listing shows.
// 0 or the load's result code. A photo that cannot be loaded still has its
// listing lines (the program lists it with its error).
int lq_load(lq_image* image, const uint8_t* bytes, size_t size, const char* name);
// 0 or the result code; `part` one of lq_part, ERR_INTERNAL for another.
int lq_get(lq_image* image, int part);
// The last lq_get's part: valid until the next call on `image`.
const uint8_t* lq_data(const lq_image* image);
size_t lq_size(const lq_image* image);
// The last failure's message, NUL-terminated, without a line end; empty after success.
const char* lq_message(const lq_image* image);
// 1 when the loaded photo has a sound note (the program writes .wav only then).
int lq_has_sound(const lq_image* image);

#ifdef __cplusplus
}
#endif
