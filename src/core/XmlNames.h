#pragma once
// Element names of XML that may write a prefix ("soap:Body", "x:row") or a default namespace: matched
// by their local part.
#include <pugixml.hpp>
#include <string_view>

inline std::string_view XmlLocalName(const char* name)
{
    std::string_view n(name);
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first child element of that local name; an empty node when there is none.
inline pugi::xml_node XmlChild(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && XmlLocalName(c.name()) == local) return c;
    return {};
}
