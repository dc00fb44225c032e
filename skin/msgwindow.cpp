// The skin's registered messages, its message-only window and its queues of deferred work:
// repaint and layout requests and button commands are queued and announced by one posted
// message per batch; size changes lay the skin out and compose every layer.
#include "skin/skin.h"

#include "skin/controls/groupbox.h"
#include "skin/idtable.h"

// Each id is zero until RegisterXSkinMessages fills it in.
UINT WM_XSKINNOTIFY_COMBOBOX_CHANGED = 0;
UINT WM_XSKINNOTIFY_LISTBOX_SELCHANGE = 0;
UINT WM_XSKINNOTIFY_LISTBOX_MOUSECLICK = 0;
UINT WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM = 0;
UINT WM_XSKINNOTIFY_SLIDER_CHANGING = 0;
UINT WM_XSKINNOTIFY_SLIDER_CHANGED = 0;
UINT WM_XSKINNOTIFY_MOUSEOVER = 0;
UINT WM_XSKINNOTIFY_MOUSELEAVE = 0;
UINT WM_XSKIN_INVALIDATE = 0;
UINT WM_XSKIN_PROCESSPOSTCOMMAND = 0;
UINT WM_XSKIN_INVALIDATEALIGN = 0;
UINT WM_XSKIN_PROCESS_NEXTPOPUPMENU = 0;

// The same string yields the same id in every process; the key-up id is returned to the caller
// rather than stored here.
UINT RegisterXSkinMessages() {
    WM_XSKINNOTIFY_COMBOBOX_CHANGED = RegisterWindowMessageW(L"WM_XSKINNOTIFY_COMBOBOX_CHANGED");
    WM_XSKINNOTIFY_LISTBOX_SELCHANGE = RegisterWindowMessageW(L"WM_XSKINNOTIFY_LISTBOX_SELCHANGE");
    WM_XSKINNOTIFY_LISTBOX_MOUSECLICK = RegisterWindowMessageW(L"WM_XSKINNOTIFY_LISTBOX_MOUSECLICK");
    WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM = RegisterWindowMessageW(L"WM_XSKINNOTIFY_LISTBOX_ACTIVEITEM");
    WM_XSKINNOTIFY_SLIDER_CHANGING = RegisterWindowMessageW(L"WM_XSKINNOTIFY_SLIDER_CHANGING");
    WM_XSKINNOTIFY_SLIDER_CHANGED = RegisterWindowMessageW(L"WM_XSKINNOTIFY_SLIDER_CHANGED");
    WM_XSKINNOTIFY_MOUSEOVER = RegisterWindowMessageW(L"WM_XSKINNOTIFY_MOUSEOVER");
    WM_XSKINNOTIFY_MOUSELEAVE = RegisterWindowMessageW(L"WM_XSKINNOTIFY_MOUSELEAVE");
    WM_XSKIN_INVALIDATE = RegisterWindowMessageW(L"WM_XSKIN_INVALIDATE");
    WM_XSKIN_PROCESSPOSTCOMMAND = RegisterWindowMessageW(L"WM_XSKIN_PROCESSPOSTCOMMAND");
    WM_XSKIN_INVALIDATEALIGN = RegisterWindowMessageW(L"WM_XSKIN_INVALIDATEALIGN");
    WM_XSKIN_PROCESS_NEXTPOPUPMENU = RegisterWindowMessageW(L"WM_XSKIN_PROCESS_NEXTPOPUPMENU");
    return RegisterWindowMessageW(L"WM_XSKIN_KEYUP_NOTIFY");
}

// Finds the skin through the window property; the queue and popup messages go to the skin, timers
// are dispatched and still reach DefWindowProcW, and WM_DESTROY drops the property.
LRESULT CALLBACK XXSkin::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* owner = static_cast<XXSkin*>(GetPropW(window, XSKIN_PROP));
    if (!owner) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_XSKIN_INVALIDATE) {
        owner->ProcessInvalidate();
        return 0;
    }
    if (message == WM_XSKIN_INVALIDATEALIGN) {
        // The empty check skips a message whose queue an earlier message already drained.
        if (!owner->realignQueue.empty()) owner->ProcessPendingAlign();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_XSKIN_PROCESSPOSTCOMMAND) {
        owner->ProcessPostCommand();
        return 0;
    }
    if (message == WM_XSKIN_PROCESS_NEXTPOPUPMENU) {
        owner->ProcessNextPopupMenu();
        return 0;
    }
    if (message == WM_TIMER) {
        if (wParam == XSKIN_TIMER_TOOLTIP_SHOW || wParam == XSKIN_TIMER_TOOLTIP_HIDE)
            owner->OnTooltipTimer(wParam);
        else if (wParam == XSKIN_TIMER_MENU_SWITCH)
            owner->OnMenuSwitchTimer();
    }
    if (message == WM_DESTROY) RemovePropW(window, XSKIN_PROP);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A child skin also forwards the rectangle to its parent. A repeat of the last queued rectangle,
// an empty one, or one missing the skin's rect (e.g. 150,150,200,200 against 0,0,100,100) is
// dropped; the first queued one posts the single message and stamps the queue time.
void XXSkin::InvalidateRect(const RECT& dirty) {
    if (childFlag && parentSkin) parentSkin->InvalidateRect(dirty);
    if (!dirtyRects.empty() && EqualRect(&dirtyRects.back(), &dirty)) return;
    RECT common;
    if (IsRectEmpty(&dirty) || !IntersectRect(&common, &dirty, &rect)) return;
    dirtyRects.push_back(dirty);
    if (dirtyRects.size() == 1) {
        if (messageWindow) PostMessageW(messageWindow, WM_XSKIN_INVALIDATE, 0, 0);
        firstQueueTime = GetTickCount64();
    }
}

// A child skin also forwards to its parent. Only a repeat of the last queued control is skipped;
// the message is posted when the queue goes from empty to one.
void XXSkin::InvalidateAlign(AControlBase* control) {
    if (childFlag && parentSkin) parentSkin->InvalidateAlign(control);
    if (!realignQueue.empty() && realignQueue.back() == control) return;
    if (realignQueue.empty() && messageWindow)
        PostMessageW(messageWindow, WM_XSKIN_INVALIDATEALIGN, 0, 0);
    realignQueue.push_back(control);
    if (realignQueue.size() == 1) firstQueueTime = GetTickCount64();
}

// Lays out the whole tree once, however many controls were queued, then invalidates per control.
void XXSkin::ProcessPendingAlign() {
    alignTree.LayoutRect(rect);
    ApplySkinWindowRegion(this);
    std::vector<AControlBase*> queue;
    // Swapping first means controls queued during invalidation go to a fresh queue and post a new
    // message.
    queue.swap(realignQueue);
    for (AControlBase* control : queue) {
        const XAlignNode* node = control->alignNode;
        // Modes from client to bottom dock against the parent, so a docked child repaints its
        // parent instead; hidden controls do too, and a parentless one in a child skin repaints
        // root.
        const bool docked =
            node && node->spec.mode >= XALIGN_CLIENT && node->spec.mode <= XALIGN_BOTTOM;
        if (node && node->spec.show && !(docked && control->parent)) {
            control->Invalidate();
        } else if (control->parent) {
            control->parent->Invalidate();
        } else if (childFlag) {
            root->Invalidate();
        }
    }
}

void XXSkin::ProcessPostCommand() {
    // Before loading the queue is left untouched, so commands wait for a later message.
    if (!loaded) return;
    std::vector<int32_t> commands;
    commands.swap(postedCommands);   // commands queued while delivering wait for the next message
    for (int32_t command : commands) {
        if (skinSettings.postWmCommand && hostWindow)
            PostMessageW(hostWindow, WM_COMMAND, WPARAM(uint32_t(command)), 0);
        // Each command can go both to the host as WM_COMMAND and to the callback, which only hears
        // commands with a non-empty name in the id table.
        if (!skinSettings.callback) continue;
        const XString* commandName = idTable->FindName(command);
        if (commandName && !commandName->IsEmpty())
            skinSettings.callback->OnCommand(UINT(command), commandName->GetString());
    }
}

// A minimized host, or one whose placement cannot be read, is handled apart: only an unreadable
// placement falls through to a normal resize; minimized zeroes rect and lays the tree out in an
// empty rect.
bool XXSkin::UpdateLayout() {
    if (!hostWindow || !loaded) return true;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hostWindow, &placement) || placement.showCmd != SW_SHOWMINIMIZED) {
        RECT client = {};
        GetClientRect(hostWindow, &client);
        return OnSize(client.right - client.left, client.bottom - client.top);
    }
    rect = RECT{};
    if (alignTree.root) alignTree.LayoutRect(RECT{});
    return true;
}

bool XXSkin::OnSize(int width, int height) {
    if (!loaded) return false;
    // An unchanged size does nothing, so size scripts and callbacks run only on real changes.
    if (rect.right - rect.left == width && rect.bottom - rect.top == height) return true;
    if (skinSettings.callback) skinSettings.callback->OnSizing(width, height);
    // Under right-to-left the layer is destroyed and rect zeroed after that check.
    if (skinSettings.rightToLeft) {
        // Everything is drawn again, mirrored.
        layer.Destroy();
        rect = RECT{};
    }
    AControlBase::SetRect(RECT{0, 0, width, height});
    if (alignTree.root) alignTree.LayoutRect(RECT{0, 0, width, height});

    ApplySkinWindowRegion(this);
    // The GUI-init handler is copied and emptied before running, so it runs on the first resize
    // only.
    XString& guiInit = eventHandlers[SKINEVENT_ONGUIINIT - 1];
    if (!guiInit.IsEmpty()) {
        const XString handler = guiInit;
        guiInit.Empty();
        DoScript(handler);
    }
    // The size handler runs on every resize, from a copy taken before the script starts.
    const XString sizeHandler = eventHandlers[SKINEVENT_ONSIZE - 1];
    if (!sizeHandler.IsEmpty()) DoScript(sizeHandler);
    if (skinSettings.callback) skinSettings.callback->OnSized();

    // Each top-level control composes its own subtree into its layer; clearTopLevel layers are
    // zero-filled first. The host is then invalidated without erasing.
    for (AControlBase* control : BuildTopLevelList()) {
        if (control->clearTopLevel && !control->layer.IsEmpty()) control->layer.Fill(0);
        control->Compose(control->rect, &control->layer, control->rect, control->rect);
    }
    if (hostWindow) ::InvalidateRect(hostWindow, nullptr, FALSE);
    return true;
}

// Cached until RebuildTopLevelList empties it. A parented, drawing, non-overlay control is listed
// and its subtree skipped; root, drawsNothing and overlay controls are walked through. With root
// children A (overlay, children B, C) and D, the list is B, C, D, A.
const std::vector<AControlBase*>& XXSkin::BuildTopLevelList() {
    if (!topLevelList.empty()) return topLevelList;
    AControlBase* overlayControl = nullptr;
    // Depth-first, children in creation order; a listed control's subtree composes into it.
    std::vector<AControlBase*> stack{this};
    while (!stack.empty()) {
        AControlBase* control = stack.back();
        stack.pop_back();
        bool visitChildren = true;
        if (control->parent && !control->drawsNothing) {
            if (!control->overlay) {
                topLevelList.push_back(control);
                control->topLevel = true;
                visitChildren = false;
            } else {
                overlayControl = control;
            }
        }
        if (visitChildren)
            for (size_t i = control->children.size(); i-- > 0;) stack.push_back(control->children[i]);
    }
    // Only the last overlay met is kept, and it goes at the end.
    if (overlayControl) topLevelList.push_back(overlayControl);
    return topLevelList;
}

void XXSkin::RebuildTopLevelList() {
    // BuildTopLevelList only sets topLevel, so old flags are cleared before the list is emptied.
    for (AControlBase* control : topLevelList) control->topLevel = false;
    topLevelList.clear();
    BuildTopLevelList();
}
