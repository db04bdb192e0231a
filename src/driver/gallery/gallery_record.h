#pragma once

// The gallery's record of a folder: what the folder's pages show, kept
// beside the outputs in kGalleryRecordName, so that each --gallery run
// shows every photo whose outputs the folder holds, from earlier runs too,
// without reading a photo or a report again.
//
// The file is JSON Lines: a first line {"lumquistGallery":1,"photos":N,
// "first":T,"last":T} with what the folder and the folders below it hold
// (for the page of the folder above, which need not read further), then one
// object per card, its members strings (an array of strings for the
// settings, label and value in turn; true for "record"), empty
// ones left out. Strings are the bytes of GalleryPhoto as they are,
// escaped as JSON escapes them; a name that is not UTF-8 keeps its bytes.
// A line that does not parse, and every member not known here, is passed
// over: the card comes back on the next run over its photo.

#include <string>
#include <string_view>
#include <vector>

#include "driver/gallery/gallery.h"

namespace lumquist {

inline constexpr std::string_view kGalleryRecordName = ".gallery.jsonl";

// The whole record of `cards`, its header line of `totals` (their name
// unused) first.
std::string formatGalleryRecord(const std::vector<GalleryPhoto>& cards, const GalleryFolder& totals);

// The header line, without its line end, and back: false for a line that is
// no record's header.
void appendGalleryHeader(std::string& out, const GalleryFolder& totals);
bool parseGalleryHeader(std::string_view line, GalleryFolder& totals);

// The cards of a record's text; none for text that is no record.
std::vector<GalleryPhoto> parseGalleryRecord(std::string_view text);

// One card's line, without its line end, and back. parseGalleryLine is
// false for a line that is no card.
void appendGalleryLine(std::string& out, const GalleryPhoto& card);
bool parseGalleryLine(std::string_view line, GalleryPhoto& card);

}  // namespace lumquist
