#pragma once
// The text map of a PDF file written by the toolkit's PDF writer, set right for what was printed. Used by the
// report engine's PDF export and printing and by the grid print, so both read alike.
//
// The writer gives each glyph of a font the lowest code point that the font's character map sends to that
// glyph. The fonts draw look-alikes with one glyph: a radical and the ideograph it stands for (U+2F8F "⾏" and
// U+884C "行"), full-width forms and the symbols they resemble (U+FF5E "～" and U+301C "〜", U+3008 "〈" and
// U+2329), so copying or searching the file's text gave the look-alike in place of what was printed.
#include <functional>
#include <string>

// The character a glyph's text is to read as, in the font of that PostScript name, for the code point the
// writer gave it; 0 to leave it.
using TSharedGlyphLookup = std::function<char32_t(const std::string& postScriptName, char32_t codePoint)>;
// The ideograph that a radical, stroke or extension-A code point shares its glyph with; 0 when there is none
// (or the font is not installed). Looks the fonts up in the fonts of the system (fontconfig) and reads their
// character maps (FreeType).
char32_t IdeographSharingGlyph(const std::string& postScriptName, char32_t codePoint);
// The printed character drawn with the same glyph as a code point that was not printed; for a glyph no printed
// character shares, IdeographSharingGlyph.
TSharedGlyphLookup PrintedCharacterLookup(const std::u32string& printed);

// Rewrites the text maps (ToUnicode) of the file's fonts so that every glyph reads as the lookup says. The new
// maps are appended as an incremental update; the file's other bytes stay as they are. Answers the number of
// glyphs set right. EDumoError when the file cannot be read or written.
int RepairPdfTextMaps(const std::string& fileName, const TSharedGlyphLookup& lookup = IdeographSharingGlyph);
