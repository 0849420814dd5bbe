#include "platform/vst2/VstAbi.h"

#include <gtest/gtest.h>

// The layout is checked at compile time; these pin the numbers hosts depend on.
TEST(VstAbi, MagicAndOpcodeNumbers)
{
    EXPECT_EQ(kEffectMagic, 0x56737450);
    EXPECT_EQ(effProcessEvents, 25);
    EXPECT_EQ(effCanDo, 51);
    EXPECT_EQ(effGetVstVersion, 58);
    EXPECT_EQ(effGetNumMidiOutputChannels, 79);
    EXPECT_EQ(audioMasterGetTime, 7);
    EXPECT_EQ(audioMasterGetVendorString, 32);
    EXPECT_EQ(audioMasterEndEdit, 44);
    EXPECT_EQ(vstFourCC('W', 'V', 'L', 'P'), 0x57564c50);
}
