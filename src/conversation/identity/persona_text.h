// The text of SOUL.md, the companion's persona file in the backend profile, which the gateway
// reads when it starts.
//
// Until the user writes their own persona, the desktop generates the file from a built-in
// template (renderSOUL) and remembers the SHA-256 of what it generated (hashText), so that a
// generated file can be told from a customised one: a generated file may be regenerated freely,
// a customised one is only patched (its "# " title line and the character pack block).
//
// The character pack block holds a pack's pronoun, persona core and speaking habits between two
// HTML comment markers; it follows the rest of the text after one blank line. A line counts as
// a pronoun line when, trimmed, it starts with "- 代词约定：".
//
// Names, pronouns and pack texts are written one line each: their line breaks become spaces and
// the block markers are taken out of them.
//
// "TA" is the neutral name and pronoun: a blank or "TA" value is treated as not set wherever
// text is generated. Lengths and cuts count characters (code points). All functions are pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

inline constexpr std::string_view kNeutralIdentity = "TA";
inline constexpr std::size_t kMaxNameRunes = 40;
inline constexpr std::size_t kMaxPronounRunes = 16;
inline constexpr std::size_t kMaxSoulRunes = 8000;

// A SOUL.md holding this phrase counts as generated when no hash is known.
inline constexpr std::string_view kSoulTemplateMarker = "名字与人格由使用者自己设定";

inline constexpr std::string_view kPackBlockStart = "<!-- VELKIN_CHARACTER_PACK_START -->";
inline constexpr std::string_view kPackBlockEnd = "<!-- VELKIN_CHARACTER_PACK_END -->";
inline constexpr std::string_view kPackBlockHeading = "## 角色包人设与说话习惯";

// Blank or "TA".
bool isNeutralIdentityValue(std::string_view value);

// The template for a name and pronoun: its lines joined and ended by "\n".
std::string renderSOUL(std::string_view name, std::string_view pronoun);

// 64 lower-case hex digits of the SHA-256 of the text's bytes.
std::string hashText(std::string_view text);

// True when the text is exactly what regenerateSOUL makes for the name and pronoun its own first
// lines name (its pack block kept).
bool isOwnTemplateText(std::string_view text);

// Customised unless generated: with no stored hash, generated when the text holds the template
// marker; with one, generated when the text's hash equals it, or when the text is its own
// template (isOwnTemplateText): a rename cut short between writing SOUL.md and the identity file
// leaves a generated text whose hash was never stored, and it must stay generated.
bool isCustomizedSoulText(std::string_view text, std::string_view soulHash);

// From the start marker through the end marker (or to the end of the text when none follows),
// trimmed; empty without a start marker.
std::string extractCharacterPackBlock(std::string_view text);

// The block's lines (line ends made LF) with every pronoun line replaced for the pronoun, or
// dropped for a neutral one; a block without a pronoun line gets one right after its heading.
// The end marker closing the block stays its last text, also when it shares a line with a
// pronoun line (a dropped line then leaves the marker on a line of its own).
std::string updateCharacterPackBlockPronoun(std::string_view block, std::string_view pronoun);

struct StrippedSoul {
  std::string text;
  bool found = false;  // the text held a start marker
};
// The text without its block, the parts around it joined by one blank line.
StrippedSoul stripCharacterPackBlock(std::string_view text);

// A block for a pack: markers, heading, the pronoun line (non-neutral pronouns), the core line
// (when not empty) and the habits line (habits joined by "；", when there are any).
std::string renderCharacterPackBlock(std::string_view pronoun, std::string_view core,
                                     const std::vector<std::string>& habits);

// The base text without its trailing newlines, a blank line, the block and a newline.
std::string appendCharacterPackBlock(std::string_view base, std::string_view block);

// The template for the name and pronoun, followed by the block of `current` (when it holds one)
// with its pronoun lines updated: what a regeneration writes.
std::string regenerateSOUL(std::string_view name, std::string_view pronoun, std::string_view current);

// The text with its first line replaced by "# " + name when that line starts with "# ". The line
// ends at its first CR or LF; the line end and everything after it are kept byte for byte. Other
// text is returned as it is.
std::string retitleSOUL(std::string_view text, std::string_view name);

// A customised text made ready for a new pack block: line ends made LF, the old block removed,
// the title line renamed (non-neutral names only), and exactly one trailing newline.
std::string customizedSOULWithoutBlock(std::string_view text, std::string_view name);

// The base text with the block appended (when there is one), cut to its first 8000 characters
// and a newline when longer: what applying a pack writes.
std::string soulWithPackBlock(std::string_view base, std::string_view block);

// A customised text patched for a new identity: its title line renamed and its block's pronoun
// lines updated (the block replaced only when the update changed it). Other bytes stay.
std::string patchCustomizedSOUL(std::string_view text, std::string_view name, std::string_view pronoun);

}  // namespace velkin
