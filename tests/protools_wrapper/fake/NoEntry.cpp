// A plug-in file without the entry `main`: loading it as the VST build fails.

extern "C" __attribute__((visibility("default"))) int notAnEntry()
{
    return 0;
}
