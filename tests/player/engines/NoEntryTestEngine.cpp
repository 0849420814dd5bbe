// A small engine file for the tests that lacks the main_plugin entry.

extern "C" __attribute__((visibility("default"))) int not_an_engine_entry()
{
    return 42;
}
