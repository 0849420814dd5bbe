/*
 * Keeps a loaded VST build and an optional editor window, each replaced or dropped as a whole
 * through its owning pointer.
 */
#include "protools_wrapper/XVelmoraHelper.h"

XVelmoraHelper::XVelmoraHelper(CVST2HostLinker* linker)
    : owner(linker)
{
}

XVelmoraHelper::~XVelmoraHelper()
{
    closeEditorWindow();
    unload();
}

bool XVelmoraHelper::load(const VstDllPath* path)
{
    if (path == nullptr)
        return false;
    auto l = std::make_unique<Loader>();
    l->path = *path;
    if (!l->module.open(juce::String::fromUTF8(l->path.path)))
        return false;
    l->entry = reinterpret_cast<VstEntryProc>(l->module.getFunction("main"));
    if (l->entry == nullptr)
        return false; // the module closes with the loader
    // Reached only when module and entry were both found, so a failed load keeps the earlier
    // build.
    loader = std::move(l);
    return true;
}

AEffect* XVelmoraHelper::createEffect(audioMasterCallback host)
{
    if (loader == nullptr || loader->entry == nullptr)
        return nullptr;
    return loader->entry(host);
}

void XVelmoraHelper::unload()
{
    loader.reset();
}

EditorHostWindow& XVelmoraHelper::openEditorWindow()
{
    // This only constructs the window; the caller still attaches it. The returned reference ends
    // with the next open or close.
    editorWindow = std::make_unique<EditorHostWindow>(owner);
    return *editorWindow;
}

void XVelmoraHelper::closeEditorWindow()
{
    editorWindow.reset();
}
