#pragma once

// What a host linker keeps beside the effect: the loaded VST build (module and its entry
// `main`) and, while the editor is open, the editor's host window.

#include "platform/vst2/VstAbi.h"
#include "protools_wrapper/EditorHostWindow.h"
#include "protools_wrapper/VstDllPath.h"

#include <juce_core/juce_core.h>

#include <memory>

class CVST2HostLinker;

using VstEntryProc = AEffect* (*)(audioMasterCallback host);

class XVelmoraHelper
{
public:
    explicit XVelmoraHelper(CVST2HostLinker* owner);
    virtual ~XVelmoraHelper();

    // Loads the build at path and looks up `main`; true when both were found.
    bool load(const VstDllPath* path);
    // The entry's effect over the host callback; null without a loaded entry.
    AEffect* createEffect(audioMasterCallback host);
    // Unloads the build (the effect must be closed first).
    void unload();

    EditorHostWindow* getEditorWindow() const noexcept { return editorWindow.get(); }
    EditorHostWindow& openEditorWindow();
    void closeEditorWindow();

private:
    struct Loader
    {
        VstDllPath path;
        juce::DynamicLibrary module;
        VstEntryProc entry = nullptr;
    };

    CVST2HostLinker* owner;
    std::unique_ptr<EditorHostWindow> editorWindow;
    std::unique_ptr<Loader> loader;
};
