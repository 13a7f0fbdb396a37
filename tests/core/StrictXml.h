#pragma once
// A strict XML 1.0 reader (expat) for the tests: whether a document is well-formed as the standard says, with
// every character one XML allows (no control characters but tab and line breaks, no U+FFFE or U+FFFF, no bytes
// that are not UTF-8, none of these as character references either). Empty when it is; else the reader's error.
#include <expat.h>

#include <string>

inline std::string StrictXmlError(const std::string& xml)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    std::string error;
    if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_ERROR)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at byte " +
                std::to_string(XML_GetCurrentByteIndex(parser));
    XML_ParserFree(parser);
    return error;
}
