#pragma once
// The text map of a PDF file written by the toolkit's PDF writer, set right for the CJK fonts.
//
// The writer gives each glyph of a font the lowest code point that the font's character map sends to that
// glyph. The CJK fonts draw a radical and the ideograph it stands for with one glyph (U+2F8F "⾏" and
// U+884C "行"), so copying or searching the file's text gave radicals in place of 159 common characters.
#include <functional>
#include <string>

// The ideograph that a radical, stroke or extension-A code point shares its glyph with in the font of that
// PostScript name; 0 when there is none (or the font is not installed).
using TSharedGlyphLookup = std::function<char32_t(const std::string& postScriptName, char32_t codePoint)>;
// Looks the fonts up in the fonts of the system (fontconfig) and reads their character maps (FreeType).
char32_t IdeographSharingGlyph(const std::string& postScriptName, char32_t codePoint);

// Rewrites the text maps (ToUnicode) of the file's fonts so that every glyph reads as the ideograph instead
// of a radical, stroke or rare ideograph that shares it. The new maps are appended as an incremental update; the file's
// other bytes stay as they are. Answers the number of glyphs set right. EReportError when the file cannot
// be read or written.
int RepairPdfTextMaps(const std::string& fileName, const TSharedGlyphLookup& lookup = IdeographSharingGlyph);
