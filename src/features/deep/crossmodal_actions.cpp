/*
 * Checks and cleans the colour, palette, reading, collection and audio-note requests, each into a
 * payload or its first refusal. Most builders chain DeepFields rules and add explicit checks where
 * a rule would let a missing value pass. The palette builder differs in that it moves the image
 * text out of the request body instead of copying it, so the body no longer holds the image
 * afterwards. Its order of checks decides which code a request with several faults receives.
 */
#include "features/deep/crossmodal_actions.h"

#include "common/text.h"
#include "features/deep/deep_actions.h"
#include "features/deep/palette_image.h"

#include <re2/re2.h>

namespace velkin {

namespace {

constexpr std::string_view kMissing = "MISSING_REQUIRED_FIELDS";
constexpr std::string_view kInvalidHex = "INVALID_SWATCH_HEX";

bool given(const Json* value) { return value != nullptr && !value->is_null(); }

bool isColour(std::string_view text) {
  static const RE2 pattern("#[0-9a-fA-F]{6}");
  return RE2::FullMatch(text, pattern);
}

bool isDigest(std::string_view text) {
  static const RE2 pattern("[0-9a-fA-F]{64}");
  return RE2::FullMatch(text, pattern);
}

// Trims without a second buffer, which matters for image texts of several megabytes. The tail is
// erased first so that start stays correct: for "  ab " start is 2 and two characters are kept, so
// erasing from 4 and then the first 2 leaves "ab".
void trimInPlace(std::string& text) {
  const std::string_view kept = trimSpace(text);
  const std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(start + kept.size());
  text.erase(0, start);
}

// Only the scheme's case is ignored; the text must already be trimmed, as leading blanks would
// make it fail.
bool startsWithDataScheme(std::string_view text) {
  constexpr std::string_view scheme = "data:";
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (asciiLower(text[i]) != scheme[i]) return false;
  }
  return true;
}

// One swatch as sent (an upper-case colour), or the code it is refused with.
std::variant<std::string, std::string_view> swatchColour(const Json& element) {
  if (element.is_string()) {
    const std::string_view text = trimSpace(element.get_ref<const std::string&>());
    if (!isColour(text)) return kInvalidHex;
    return toUpperUnicode(text);
  }
  if (!element.is_object()) return std::string_view("INVALID_SWATCHES");
  // Cutting at 16 leaves room beyond the 7 characters of a colour, so "#a1b2c3ff" stays too long
  // and is refused rather than shortened into a valid one.
  std::string colour = v02CutField(jsonMember(element, "hex"), 16);
  // "color" is read only when "hex" is empty; a malformed "hex" is refused without trying it.
  if (colour.empty()) colour = v02CutField(jsonMember(element, "color"), 16);
  if (!isColour(colour)) return kInvalidHex;
  // The label's type is checked, but the label itself is not sent; only the colour is returned.
  const Json* label = jsonMember(element, "label");
  if (given(label) && !label->is_string()) return std::string_view("INVALID_SWATCH_LABEL");
  return toUpperUnicode(colour);
}

DeepBuild tryColorSwatches(Json& body, const DeepCall&) {
  DeepFields f(body);
  const Json* swatches = f.member("swatches");
  // One to three swatches are accepted.
  if (swatches == nullptr || !swatches->is_array() || swatches->empty() || swatches->size() > 3) {
    return f.fail("INVALID_SWATCHES").result();
  }
  Json colours = Json::array();
  for (const Json& element : *swatches) {
    auto colour = swatchColour(element);
    // One bad element refuses the whole request, so no partial list is sent.
    if (auto* code = std::get_if<std::string_view>(&colour)) return f.fail(*code).result();
    colours.push_back(std::move(std::get<std::string>(colour)));
  }
  f.send("swatches", std::move(colours)).cut("note_cn", 240, Need::optional, {});
  return f.result();
}

DeepBuild analyzeImagePalette(Json& body, const DeepCall&) {
  DeepFields f(body);
  f.cut("title", 160, Need::optional, {});
  std::string image;
  // Looked up through body, not f, because the cleaning needs a mutable value. From here on the
  // image lives only in the local string, and f.member("image_base64") would find an empty one.
  if (auto it = body.find("image_base64"); it != body.end()) image = v02CleanImageBase64(*it);
  const std::string album = v02CutField(f.member("album_id"), 128);
  // Comes before the missing-field check, so a malformed album id is reported even when the title
  // is missing.
  if (!album.empty() && !v02IsPaletteAlbumID(album)) return f.fail("INVALID_ALBUM_ID").result();
  // An image or an album is enough, and both may be sent. An image text over the cap was cleaned
  // to empty, so without an album it is answered as a missing field.
  if (f.sent("title") == nullptr || (image.empty() && album.empty())) return f.fail(kMissing).result();
  if (!image.empty()) {
    // Must run before the move below, which gives the text away.
    if (const std::string_view refusal = v02PaletteImageRefusal(image); !refusal.empty()) {
      return f.fail(refusal).result();
    }
    f.send("image_base64", std::move(image));
  }
  if (!album.empty()) f.send("album_id", album);
  // share_with_room is fixed to true whatever the request says.
  f.cut("work_id", 96, Need::optional, {}).send("share_with_room", true);
  return f.result();
}

DeepBuild clearColorTrialPad(Json& body, const DeepCall&) { return DeepFields(body).result(); }

DeepBuild markReadingUncertain(Json& body, const DeepCall&) {
  constexpr std::string_view code = "MISSING_OR_INVALID_READING_FIELDS";
  DeepFields f(body);
  f.cut("book_title", 160, Need::required, code).cut("passage_hint", 300, Need::required, code);
  // integer() lets a missing or null value pass, so a required page needs this check of its own.
  if (!f.failed() && !given(f.member("page"))) f.fail(code);
  f.integer("page", 1, 100000, code)
      .cut("mark_id", 96, Need::optional, {})
      .cut("state", 48, Need::optional, {});
  return f.result();
}

DeepBuild curateSharedCollection(Json& body, const DeepCall&) {
  constexpr std::string_view invalid = "INVALID_FIELDS";
  DeepFields f(body);
  f.opt("item_id", 96, invalid).opt("title", 160, invalid).opt("source_ref", 240, invalid).opt("note_cn", 200, invalid);
  // At least one of the two must have text; blank ones are not sent and so count as missing. A
  // wrong type has already failed with INVALID_FIELDS and keeps that code.
  if (!f.failed() && f.sent("item_id") == nullptr && f.sent("title") == nullptr) f.fail(kMissing);
  f.word("source_kind", WordCase::lower, {"note", "song", "book", "link", "image", "photo", "article", "album_media"},
         "INVALID_SOURCE_KIND", Need::optional)
      .word("status", WordCase::lower, {"fresh", "resting", "archived", "revisited", "stale_source"},
            "INVALID_COLLECTION_STATUS", Need::optional);
  return f.result();
}

DeepBuild ingestAudioNote(Json& body, const DeepCall&) { return buildV02IngestAudioNotePayload(body); }

// A word whose blank text counts as missing, so it takes the default.
void wordOrDefault(DeepFields& f, std::string_view key, std::initializer_list<std::string_view> words,
                   std::string_view code, std::string_view fallback) {
  const Json* value = f.member(key);
  // word() would refuse "  " because it matches no word; here it takes the fallback. Other wrong
  // texts and types still go to word() and fail.
  if (value != nullptr && value->is_string() && trimSpace(value->get_ref<const std::string&>()).empty()) {
    if (!f.failed()) f.send(key, std::string(fallback));
    return;
  }
  f.word(key, WordCase::lower, words, code, Need::required, fallback);
}

}  // namespace

std::string v02CleanImageBase64(Json& value) {
  if (!value.is_string()) return {};
  std::string text = std::move(value.get_ref<std::string&>());
  // A moved-from string has no guaranteed content, so it is cleared explicitly.
  value.get_ref<std::string&>().clear();
  // Done before trimming, since a NUL at either end would otherwise shield the blanks behind it.
  std::erase(text, '\0');
  trimInPlace(text);
  // "DATA:image/png;base64, AAAA" becomes "AAAA". With ";BASE64," or without the scheme the text
  // is left whole.
  if (const std::size_t marker = text.find(";base64,"); marker != std::string::npos && startsWithDataScheme(text)) {
    text.erase(0, marker + std::string_view(";base64,").size());
    trimInPlace(text);
  }
  // Measured after cleaning, so a data prefix doesn't count towards the cap.
  if (text.size() > kV02ImageTextCap) return {};
  return text;
}

bool v02IsPaletteAlbumID(std::string_view id) {
  static const RE2 pattern("[A-Za-z0-9][A-Za-z0-9_.:-]{0,127}");
  // The pattern allows single dots, so ".." needs its own test: "a.b" passes, "a..b" does not.
  return id.find("..") == std::string_view::npos && RE2::FullMatch(id, pattern);
}

DeepBuild buildV02IngestAudioNotePayload(const Json& request) {
  DeepFields f(request);
  f.req("title_cn", 80, kMissing);
  // number() treats a missing or null duration as optional, so it is required here.
  if (!f.failed() && !given(f.member("duration_seconds"))) f.fail(kMissing);
  f.number("duration_seconds", 0.5, 600, kMissing);
  wordOrDefault(f, "audio_format", {"m4a", "mp3", "ogg", "wav", "webm", "voice_memo"}, "INVALID_AUDIO_FORMAT",
                "voice_memo");
  wordOrDefault(f, "source_kind", {"local_file", "mic_capture", "ambient_memo"}, "INVALID_SOURCE_KIND",
                "ambient_memo");
  const Json* digest = f.member("sha256_hex");
  if (!f.failed() && given(digest)) {
    // A value that isn't a string gives an empty text here and is refused by its type below; a
    // blank string is neither refused nor sent.
    const std::string_view text = digest->is_string() ? trimSpace(digest->get_ref<const std::string&>()) : "";
    if (!digest->is_string() || (!text.empty() && !isDigest(text))) f.fail("INVALID_SHA256_HEX");
    if (!text.empty()) f.send("sha256_hex", toLowerASCII(text));
  }
  f.opt("transcript_cn", 240, "INVALID_FIELDS").opt("ambient_tag_cn", 40, "INVALID_FIELDS").boolean("shared",
                                                                                                     "INVALID_FIELDS");
  // Tests presence, not truth, so an explicit false is kept. After a failure the send has no
  // effect.
  if (f.sent("shared") == nullptr) f.send("shared", true);
  return f.result();
}

namespace {

constexpr DeepAction kActions[] = {
    {"try_color_swatches", tryColorSwatches},
    {"analyze_image_palette", analyzeImagePalette},
    {"clear_color_trial_pad", clearColorTrialPad},
    {"mark_reading_uncertain", markReadingUncertain},
    {"curate_shared_collection", curateSharedCollection},
    {"ingest_audio_note", ingestAudioNote},
};

}  // namespace

std::span<const DeepAction> v02CrossmodalActions() { return kActions; }

}  // namespace velkin
