/*
 * Turns the cards and totals of a folder's gallery into text and back, one JSON object to a line:
 * the header with the totals first, then a line for each card. Writing appends to a string the
 * caller owns; reading walks each line once with a LineReader and gives the line up at the first
 * thing that does not fit. The string members of a card go both ways through one table, so writer
 * and reader agree on their keys. The header can be read without the cards, which is how a parent
 * folder's page learns what a sub-folder holds.
 */
#include "driver/gallery/gallery_record.h"

#include <cstdint>

namespace lumquist {

namespace {

// A first line without this key, or with a number other than 1 under it, is not taken for a
// record, and no card is read after it.
constexpr std::string_view kFormatKey = "lumquistGallery";

// Ties a key to the string it stands for. Exactly one of the two member pointers is set: textOf
// takes `photo` when it is not null and otherwise goes through `output` without a check.
struct TextMember {
  std::string_view key;
  std::string GalleryPhoto::*photo;
  std::string GalleryOutputs::*output;
};

// Every string of a card, in the order of its line.
constexpr TextMember kTexts[] = {
    {"name", &GalleryPhoto::inputName, nullptr},
    {"stem", &GalleryPhoto::stem, nullptr},
    {"input", &GalleryPhoto::inputPath, nullptr},
    {"captured", &GalleryPhoto::captured, nullptr},
    {"failure", &GalleryPhoto::failure, nullptr},
    {"date", &GalleryPhoto::date, nullptr},
    {"time", &GalleryPhoto::time, nullptr},
    {"vendor", &GalleryPhoto::vendor, nullptr},
    {"model", &GalleryPhoto::model, nullptr},
    {"note", &GalleryPhoto::note, nullptr},
    {"primaryImage", nullptr, &GalleryOutputs::primaryImage},
    {"screenNail", nullptr, &GalleryOutputs::screenNail},
    {"thumbnailPng", nullptr, &GalleryOutputs::thumbnailPng},
    {"report", nullptr, &GalleryOutputs::report},
    {"sound", nullptr, &GalleryOutputs::sound},
};

std::string& textOf(GalleryPhoto& card, const TextMember& m) {
  return m.photo != nullptr ? card.*m.photo : card.outputs.*m.output;
}
const std::string& textOf(const GalleryPhoto& card, const TextMember& m) {
  return m.photo != nullptr ? card.*m.photo : card.outputs.*m.output;
}

void appendJsonString(std::string& out, std::string_view bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative, pass the test for control
    // characters and index kHex out of its range.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

// Expects a code point up to 0x10FFFF that is no surrogate, which string() sees to. For example
// 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A reader of one line, every read inside it.
class LineReader {
 public:
  // Keeps a view, not a copy, so the line's text must outlive the reader.
  explicit LineReader(std::string_view line) : s_(line) {}

  // Taking '\r' as space lets a line that ends in "\r\n" still pass atEnd().
  void skipSpace() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
  // Moves past `c` only when it is there; otherwise at most space is passed, so a caller can go on
  // to try something else.
  bool take(char c) {
    skipSpace();
    if (at_ >= s_.size() || s_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool peek(char c) {
    skipSpace();
    return at_ < s_.size() && s_[at_] == c;
  }
  bool atEnd() {
    skipSpace();
    return at_ == s_.size();
  }
  // What follows the word is not looked at: a longer word leaves its rest behind, for the caller's
  // next take() to refuse.
  bool literal(std::string_view word) {
    skipSpace();
    if (s_.substr(at_).substr(0, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A count: decimal digits, no sign, no fraction, below 10^18.
  bool count(std::size_t& v) {
    skipSpace();
    const std::size_t from = at_;
    v = 0;
    // Eighteen digits stay below 10^18, which a 64-bit size holds without overflow. A nineteenth
    // digit ends the loop and makes the return below fail, rather than being left over as another
    // value.
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9' && at_ - from < 18) {
      v = v * 10 + static_cast<std::size_t>(s_[at_] - '0');
      ++at_;
    }
    return at_ > from && (at_ == s_.size() || s_[at_] < '0' || s_[at_] > '9');
  }

  // Reads exactly four digits with no space before them, and moves on only when all four are good.
  bool hex4(std::uint32_t& v) {
    if (s_.size() - at_ < 4) return false;
    v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = s_[at_ + i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    at_ += 4;
    return true;
  }

  // Replaces `out` with the unescaped text. False for a missing quote at either end, a bare
  // control character or an unknown escape; `out` may then hold part of the text.
  bool string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(at_).starts_with("\\u")) {
            at_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          appendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // A value this record does not know: a string, true, false or null, a
  // number, or an array of those.
  bool skipValue() {
    std::string ignored;
    if (peek('"')) return string(ignored);
    if (literal("true") || literal("false") || literal("null")) return true;
    if (take('[')) {
      if (take(']')) return true;
      do {
        if (!skipValue()) return false;
      } while (take(','));
      return take(']');
    }
    skipSpace();
    const std::size_t from = at_;
    while (at_ < s_.size() && std::string_view("+-.0123456789eE").find(s_[at_]) != std::string_view::npos) ++at_;
    // Nothing passed means no value stood here, so an object, or the gap after the comma in
    // "[1,]", is refused.
    return at_ > from;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

void appendGalleryLine(std::string& out, const GalleryPhoto& card) {
  out.push_back('{');
  bool first = true;
  const auto key = [&](std::string_view name) {
    if (!first) out.push_back(',');
    first = false;
    appendJsonString(out, name);
    out.push_back(':');
  };
  for (const TextMember& m : kTexts) {
    const std::string& text = textOf(card, m);
    // Empty texts are left out; parseGalleryLine starts from a fresh card, so a missing key reads
    // back as empty.
    if (text.empty()) continue;
    key(m.key);
    appendJsonString(out, text);
  }
  if (card.hasRecord) {
    key("record");
    out.append("true");
  }
  if (!card.settings.empty()) {
    key("settings");
    out.push_back('[');
    // Labels and values alternate in one flat array: two settings make four strings.
    for (std::size_t i = 0; i < card.settings.size(); ++i) {
      const GallerySetting& s = card.settings[i];
      if (i > 0) out.push_back(',');
      appendJsonString(out, s.label);
      out.push_back(',');
      appendJsonString(out, s.value);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

// Members may come in any order and unknown ones are passed over. When it returns false, `card`
// may be partly filled and is not to be used.
bool parseGalleryLine(std::string_view line, GalleryPhoto& card) {
  card = GalleryPhoto{};
  LineReader r(line);
  if (!r.take('{')) return false;
  std::string name;
  if (!r.take('}')) {
    do {
      if (!r.string(name) || !r.take(':')) return false;
      bool known = false;
      for (const TextMember& m : kTexts) {
        if (name != m.key) continue;
        if (!r.string(textOf(card, m))) return false;
        known = true;
        break;
      }
      // In a do-while, continue goes to the condition, so the comma before the next member is
      // still taken.
      if (known) continue;
      if (name == "record") {
        if (r.literal("true")) card.hasRecord = true;
        else if (!r.literal("false")) return false;
      } else if (name == "settings") {
        if (!r.take('[')) return false;
        card.settings.clear();
        if (!r.take(']')) {
          do {
            GallerySetting s;
            if (!r.string(s.label) || !r.take(',') || !r.string(s.value)) return false;
            // The source is not written to the line; it is worked out again from the label.
            s.source = gallerySettingSource(s.label);
            card.settings.push_back(std::move(s));
          } while (r.take(','));
          if (!r.take(']')) return false;
        }
      } else if (!r.skipValue()) {
        return false;
      }
    } while (r.take(','));
    if (!r.take('}')) return false;
  }
  // A card names its photo, and has a stem its outputs were named by, or a failure.
  return r.atEnd() && !card.inputName.empty() && (!card.stem.empty() || !card.failure.empty());
}

// Readers of a sub-folder's totals load only the first 1024 bytes of its record, so this line has
// to come first and end within them.
void appendGalleryHeader(std::string& out, const GalleryFolder& totals) {
  out.push_back('{');
  appendJsonString(out, kFormatKey);
  out.append(":1,\"photos\":");
  out.append(std::to_string(totals.photos));
  if (!totals.first.empty()) {
    out.append(",\"first\":");
    appendJsonString(out, totals.first);
    out.append(",\"last\":");
    appendJsonString(out, totals.last);
  }
  out.push_back('}');
}

bool parseGalleryHeader(std::string_view line, GalleryFolder& totals) {
  totals = GalleryFolder{};
  LineReader r(line);
  if (!r.take('{')) return false;
  bool ours = false;
  std::string name;
  // The body runs before any closing brace is looked for, so an empty object is refused.
  do {
    if (!r.string(name) || !r.take(':')) return false;
    std::size_t version = 0;
    if (name == kFormatKey) {
      if (!r.count(version) || version != 1) return false;
      ours = true;
    } else if (name == "photos") {
      if (!r.count(totals.photos)) return false;
    } else if (name == "first") {
      if (!r.string(totals.first)) return false;
    } else if (name == "last") {
      if (!r.string(totals.last)) return false;
    } else if (!r.skipValue()) {
      return false;
    }
  } while (r.take(','));
  return r.take('}') && r.atEnd() && ours;
}

// The totals are written as given, not summed from `cards`, because they also count the photos of
// child folders.
std::string formatGalleryRecord(const std::vector<GalleryPhoto>& cards, const GalleryFolder& totals) {
  std::string out;
  appendGalleryHeader(out, totals);
  out.push_back('\n');
  for (const GalleryPhoto& card : cards) {
    appendGalleryLine(out, card);
    out.push_back('\n');
  }
  return out;
}

// A card line that does not parse is dropped alone and the others are kept. Empty text, or a first
// line that is no header, gives no cards.
std::vector<GalleryPhoto> parseGalleryRecord(std::string_view text) {
  std::vector<GalleryPhoto> cards;
  const std::size_t firstEnd = text.find('\n');
  GalleryFolder totals;
  if (!parseGalleryHeader(text.substr(0, firstEnd), totals)) return cards;
  std::size_t at = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
  GalleryPhoto card;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    // The moved-from card can be used again because parseGalleryLine resets it first.
    if (parseGalleryLine(text.substr(at, end - at), card)) cards.push_back(std::move(card));
    at = end + 1;
  }
  return cards;
}

}  // namespace lumquist
