/*
 * Loads an RTF file from the package into the RichEdit window of a skin control. LoadRTF reads the
 * whole file into a buffer and passes it to StreamIntoControl, which finds the control by id and
 * sends EM_STREAMIN. The RichEdit then pulls the bytes through RichEditStreamCallback from a
 * memory stream laid over that buffer, so the buffer must outlive the SendMessageW call.
 */
#include "setup/richtext.h"

#include "common/buffer.h"
#include "common/stream.h"
#include "common/trace.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "skin/controls/nativewindow.h"
#include "skin/idtable.h"

namespace {

// The error a failed read reports to the rich-text window.
constexpr DWORD kReadFailed = 30;

int StreamIntoControl(CMainWnd& main, int controlId, const XBuffer& bytes) {
    AControlBase* control = main.skin.idTable ? main.skin.idTable->GetControl(controlId) : nullptr;
    auto* hosted = dynamic_cast<XWindow*>(control);
    if (!hosted || !hosted->window) return 1;
    XMemoryReadStream stream;
    stream.Attach(bytes.data, bytes.size);
    EDITSTREAM edit{};
    // The cookie is cast to the XReadStream base first because the callback casts it straight back
    // to XReadStream*; passing the derived pointer unconverted would only work if the base sat at
    // offset zero.
    edit.dwCookie = reinterpret_cast<DWORD_PTR>(static_cast<XReadStream*>(&stream));
    edit.pfnCallback = RichEditStreamCallback;
    SendMessageW(hosted->window, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&edit));
    return edit.dwError == 0 ? 1 : 0;
}

}  // namespace

DWORD CALLBACK RichEditStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* read) {
    auto* stream = reinterpret_cast<XReadStream*>(cookie);
    DWORD got = 0;
    *read = 0;
    // A zero-byte read with success reports *read as 0, which the RichEdit takes as the end of the
    // data.
    if (count < 0 || !stream->Read(buffer, count, &got)) return kReadFailed;
    *read = LONG(got);
    return 0;
}

int LoadRTF(CMainWnd& main, int controlId, XString fileName) {
    ToBackslashes(fileName);
    XBuffer bytes;
    const int loaded = main.package.ReadWholeFile(fileName, bytes) ? StreamIntoControl(main, controlId, bytes) : 0;
    if (!loaded) XTrace(L"LoadRTF(%s);==FALSE", fileName.GetString());
    return loaded;
}
