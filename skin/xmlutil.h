// The element lookups that skin attribute readers use on the framework's XML tree.
#pragma once
#include "common/xml.h"
#include "common/xstring.h"

// Copies the value of the first attribute named name (exactly); false, value untouched, when
// the element is null or has none.
bool XmlGetAttribute(const XXmlElement* element, const wchar_t* name, XString& value);
// The first child element (kind 1) named name, or null.
const XXmlElement* XmlFindChild(const XXmlElement* element, const wchar_t* name);
