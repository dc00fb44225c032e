/*
 * Writes the control tree as text by recursive pre-order descent, one formatted line per control,
 * each child one level deeper than its parent.
 */
#include "skin/dump.h"

#include "skin/control.h"

namespace {

void AppendControl(XString& out, AControlBase* control, int depth) {
    // An empty tag or name prints as "-" so that every line keeps the same count of
    // space-separated fields.
    const XString tag = control->tagName.IsEmpty() ? XString(L"-") : control->tagName;
    const XString name = control->name.IsEmpty() ? XString(L"-") : control->name;
    out.AppendFormat(L"%d %s %s %d %d,%d,%d,%d\n", depth, tag.GetString(), name.GetString(),
                     int(control->id), int(control->rect.left), int(control->rect.top),
                     int(control->rect.right), int(control->rect.bottom));
    for (AControlBase* child : control->children) AppendControl(out, child, depth + 1);
}

}  // namespace

XString FormatSkinTree(AControlBase* root) {
    XString out;
    if (root) AppendControl(out, root, 0);
    return out;
}
