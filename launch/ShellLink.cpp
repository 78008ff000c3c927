#include "launch/ShellLink.h"

#include <vector>

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/Handles.h"

namespace {

// Whether StartComApartment joined an apartment that StopComApartment
// must leave.
bool gComJoined = false;

std::wstring ToWide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    return wide; // keeps its terminating zero
}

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
        ComPtr<IShellLinkA> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    link.out())))
            return;
        ComPtr<IPersistFile> file;
        if (FAILED(link->QueryInterface(IID_IPersistFile, file.out())))
            return;
        const std::wstring wide = ToWide(sourcePath);
        if (FAILED(file->Load(wide.c_str(), STGM_READ)))
            return;
        if (FAILED(link->Resolve(GetActiveWindow(), SLR_ANY_MATCH)))
            return;
        char buffer[MAX_PATH] = {};
        WIN32_FIND_DATAA findData{};
        if (SUCCEEDED(link->GetPath(buffer, MAX_PATH, &findData, SLGP_UNCPRIORITY)))
            options.Path = buffer;
        buffer[0] = '\0';
        if (SUCCEEDED(link->GetWorkingDirectory(buffer, MAX_PATH)))
            options.WorkDir = buffer;
        buffer[0] = '\0';
        if (SUCCEEDED(link->GetArguments(buffer, MAX_PATH)))
            options.Args = buffer;
    } catch (...) {
        options.Ok = false;
    }
}
