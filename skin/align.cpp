/*
 * Builds and deletes layout tree nodes; each node owns its children and holds one reference on its
 * target control.
 */
#include "skin/align.h"

#include "skin/control.h"

XAlignNode::XAlignNode(XAlignNode* parentNode, const XAlignSpec& nodeSpec)
    : spec(nodeSpec), parent(parentNode) {}

XAlignNode::~XAlignNode() {
    for (XAlignNode* child : children) delete child;
    children.clear();
    rect = RECT{};
    stackRect = RECT{};
    if (AControlBase* control = target) {
        target = nullptr;
        if (control->alignNode == this) control->alignNode = nullptr;
        control->Release();
    }
}

// Adding the new reference before releasing the old one keeps a control that is set again from
// losing its last reference.
void XAlignNode::SetTarget(AControlBase* control) {
    if (control) control->AddRef();
    if (target) target->Release();
    target = control;
}

void DeleteAlignNode(XAlignNode*& node) {
    delete node;
    node = nullptr;
}
