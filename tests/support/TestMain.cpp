#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Notices print instead of opening windows that would wait for a click.
    setenv("VELMORA_NONINTERACTIVE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
