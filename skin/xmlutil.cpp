/*
 * Two lookups over the framework's XML tree that accept null arguments: one copies a named
 * attribute's value and reports whether it was found, the other scans the direct children
 * (skipping non-element nodes) and returns the first match by name.
 */
#include "skin/xmlutil.h"

bool XmlGetAttribute(const XXmlElement* element, const wchar_t* name, XString& value) {
    if (!element || !name) return false;
    const XXmlAttribute* attribute = element->FindAttribute(XString(name));
    if (!attribute) return false;
    value = attribute->value;
    return true;
}

const XXmlElement* XmlFindChild(const XXmlElement* element, const wchar_t* name) {
    if (!element || !name) return nullptr;
    for (const auto& child : element->children)
        if (child->kind == XML_NODE_ELEMENT && child->name == name) return child.get();
    return nullptr;
}
