#include "launch/ShellLink.h"

#include <vector>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/Handles.h"
#include "platform/Unicode.h"

namespace {

// Whether StartComApartment joined an apartment that StopComApartment
// must leave.
bool gComJoined = false;

} // namespace

void StartComApartment() {
    if (!gComJoined)
        gComJoined = SUCCEEDED(CoInitialize(nullptr));
}

void StopComApartment() {
    if (gComJoined)
        CoUninitialize();
    gComJoined = false;
}

void ResolveShortcut(const std::string& sourcePath, TShellOptions& options) {
    options.Path.clear();
    options.WorkDir.clear();
    options.Args.clear();
    options.Ok = true;
    try {
        ComPtr<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.out())))
            return;
        ComPtr<IPersistFile> file;
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
            return;
        const std::wstring wide = Wide(sourcePath);
        if (FAILED(file->Load(wide.c_str(), STGM_READ)))
            return;
        if (FAILED(link->Resolve(GetActiveWindow(), SLR_ANY_MATCH)))
            return;
        // Arguments may be longer than a path (up to INFOTIPSIZE).
        wchar_t buffer[INFOTIPSIZE] = {};
        WIN32_FIND_DATAW findData{};
        // The target's item list holds its name whole; some shells answer
        // GetPath from a copy in the ANSI code page, with "?" for what it
        // lacks.
        LPITEMIDLIST target = nullptr;
        if (SUCCEEDED(link->GetIDList(&target)) && target) {
            if (SHGetPathFromIDListW(target, buffer))
                options.Path = Utf8(buffer);
            CoTaskMemFree(target);
        }
        buffer[0] = L'\0';
        if (options.Path.empty() &&
            SUCCEEDED(link->GetPath(buffer, MAX_PATH, &findData, SLGP_UNCPRIORITY)))
            options.Path = Utf8(buffer);
        buffer[0] = L'\0';
        if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH)))
            options.WorkDir = Utf8(buffer);
        buffer[0] = L'\0';
        if (SUCCEEDED(link->GetArguments(buffer, INFOTIPSIZE)))
            options.Args = Utf8(buffer);
    } catch (...) {
        options.Ok = false;
    }
}
