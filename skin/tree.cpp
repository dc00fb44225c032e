// Building a skin's control tree and layout tree from the elements below Body, and child skins.
#include "common/xml.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "skin/xmlutil.h"

namespace {

// The code goes in the low 32 bits and the detail in the high 32: code 5 with detail 7 gives
// 0x0000000700000005.
uint64_t CodeAndDetail(uint32_t code, uint32_t detail) { return uint64_t(code) | uint64_t(detail) << 32; }

}  // namespace

bool XXSkin::CreateControls(AControlBase* parentControl, const XXmlElement* element) {
    // Controls start one level below the skin's current tree depth.
    return CreateControlsAt(parentControl, element, treeDepth + 1);
}

bool XXSkin::CreateControlsAt(AControlBase* parentControl, const XXmlElement* element, int depth) {
    for (const auto& childNode : element->children) {
        const XXmlElement* node = childNode.get();
        // Any non-element child, such as text, stops the whole build and records its line and
        // column.
        if (node->kind != XML_NODE_ELEMENT) {
            SetLastError(XSKINERR_PLAIN_TEXT_ELEMENT, XString(), XString(), node->line, node->column);
            return false;
        }
#if !TOVIK_REDUCED
        XString mac;
        // Only the exact value "1" skips the element, together with everything below it.
        if (XmlGetAttribute(node, L"MAC", mac) && mac == L"1") continue;
#endif
        // Data elements become items of the parent rather than controls, and they are not
        // depth-checked.
        if (node->name == L"Data") {
            parentControl->AddItem(node);
            continue;
        }
        // The depth is checked before any control is created, with ERROR_STACK_OVERFLOW as the
        // detail.
        if (depth > XSKIN_MAX_TREE_DEPTH) {
            SetLastError(CodeAndDetail(XSKINERR_INTERNAL, ERROR_STACK_OVERFLOW), node->name,
                         XString(), node->line, node->column);
            return false;
        }

        XAlignSpec spec;
        if (!LoadAlignAttributes(spec, node)) return false;
        const int savedDepth = treeDepth;
        // During CreateControl, treeDepth holds this element's depth, so a child skin created here
        // (InitChildSkin copies it) starts at that depth; it is restored afterwards.
        treeDepth = depth;
        AControlBase* control = CreateControl(node, parentControl, spec);
        treeDepth = savedDepth;
        if (!control) return false;

        // Unset geometry reaches CreateControl as XALIGN_UNSET; only the layout node stores 0
        // instead.
        for (float* field : {&spec.width, &spec.height, &spec.left, &spec.top})
            if (*field == XALIGN_UNSET) *field = 0.0f;

        control->AddRef();
        XAlignNode* parentNode = parentControl->alignNode;
        auto* node2 = new XAlignNode(parentNode, spec);
        node2->SetTarget(control);
        if (parentNode) parentNode->children.push_back(node2);
        control->alignNode = node2;
        parentControl->AppendChild(control);
        parentControl->AttachControl(control);
        if (!parentNode) {
            // Without a parent node the new node has no owner; it lives with the control.
            control->alignNode = nullptr;
            delete node2;
        }

        // A failure anywhere in the subtree stops the remaining siblings as well.
        if (!CreateControlsAt(control, node, depth + 1)) return false;
    }
    return true;
}

XXSkin* XXSkin::CreateChildSkin(const XXmlElement* element, XAlignSpec& spec) {
    XString file;
    if (!GetAttr(element, L"File", file)) {
        SetLastError(XSKINERR_NO_CHILD_SKIN_FILE, XString(), XString(), element->line, element->column);
        return nullptr;
    }
    // A document that is already being loaded further up would nest itself without end.
    const XString key = SkinDocumentKey(fileMan.get(), file);
    // The ancestors checked are this skin and every parent above it, up to the first skin that is
    // not a child.
    for (XXSkin* ancestor = this; ancestor; ancestor = ancestor->childFlag ? ancestor->parentSkin : nullptr) {
        if (ancestor->documentKey == key) {
            SetLastError(XSKINERR_INVALID_VALUE, L"File", file, element->line, element->column);
            return nullptr;
        }
    }

    auto* childSkin = new XXSkin();
    if (!childSkin->InitChildSkin(this, file, element, spec)) {
        // The child's error record is copied to this skin so that the caller sees why the load
        // failed.
        lastError = childSkin->lastError;
        delete childSkin;
        return nullptr;
    }
    childSkin->tagName = L"ChildSkin";

    XString idName;
    // A missing or empty ID leaves the child skin unregistered.
    if (GetAttr(element, L"ID", idName) && !idName.IsEmpty()) {
        int32_t number = 0;
        idTable->Lookup(idName, number);
        if (!idTable->RegisterControl(number, childSkin)) {
            SetLastError(XSKINERR_DUPLICATE_ID, L"ID", idName, element->line, element->column);
            delete childSkin;
            return nullptr;
        }
    }
    return childSkin;
}

bool XXSkin::InitChildSkin(XXSkin* parent, const XString& file, const XXmlElement* element,
                           XAlignSpec& spec) {
    // The parent and depth are set before Create, so any child skins the file loads can see them.
    parentSkin = parent;
    treeDepth = parent->treeDepth;
    if (!Create(parent->instance, parent->hostWindow, parent->fileMan, file, parent->idFileName,
                parent->skinSettings, 1))
        return false;
    return LoadAttributes(element, spec);
}

int XXSkin::SetRect(const RECT& newRect) {
    // Only a child skin lays out its own layout tree here, with the settings callback notified
    // before and after.
    if (childFlag) {
        if (skinSettings.callback)
            skinSettings.callback->OnSizing(newRect.right - newRect.left, newRect.bottom - newRect.top);
        alignTree.LayoutRect(newRect);
        if (skinSettings.callback) skinSettings.callback->OnSized();
    }
    return AControlBase::SetRect(newRect);
}

void XXSkin::OnShow(bool show) {
    // Only a child skin mirrors its visibility onto its layout root; there is no effect when the
    // tree has no root.
    if (childFlag && alignTree.root) alignTree.root->spec.show = show ? 1 : 0;
}
