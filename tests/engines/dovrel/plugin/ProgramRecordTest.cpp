/*
 * Fixes the byte layout of the program record and the key table that maps parameter numbers and
 * text keys onto it. One sample table of parameter, key, offset and default serves two sides: the
 * bytes a reset writes and the lookups of the key table. The other cases cover what a reset leaves
 * alone, the cutting of long texts, a round trip through a file, and reads and writes by key
 * through a whole engine. Most offsets stand as plain numbers, so a field that moves in the record
 * fails here.
 */
#include "engine_framework/CWinFileIO.h"
#include "engines/dovrel/plugin/Dovrel.h"
#include "engines/dovrel/plugin/DovrelProgramRecord.h"
#include "tests/engines/dovrel/plugin/DovrelTestStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dovrel
{

namespace
{
float floatAt(const DovrelProgramRecord& record, size_t offset)
{
    return record.getFloat(offset);
}

// Reads up to the first zero byte, so the field must hold a terminated text; what lies behind the
// zero is not seen.
std::string textAt(const DovrelProgramRecord& record, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(record.data() + offset));
}

// The order of parameters is not the order of bytes: parameter 63 lies at 720, parameter 96 at
// 452.
struct FieldCase
{
    int32_t parameter;
    const char* key;
    size_t offset;
    // Compared for exact equality, so a fraction is written as the division that yields the same
    // float.
    float defaultValue;
};

// A sample across every section of the record, the odd places and the odd defaults.
const FieldCase fieldCases[] = {
    {0, "WIDTH_OSC1", 36, 0.5f},
    {3, "FINE_TUNE_OSC2", 60, 0.0f},
    {21, "KEYB_FILTER", 152, 1.0f},
    {24, "ATTACK_ENV_FILTER", 168, 0.0f},
    {35, "TEMPS_POINT2_ENV1", 212, 0.3f},
    {40, "NIVEAU_POINT4_ENV1", 236, 0.0f},
    {41, "TEMPS_POINT4A_ENV1", 232, 0.4f},
    {50, "TEMPS_POINT4A_ENV2", 280, 0.4f},
    {63, "QX_VCA_VOL", 720, 1.0f},
    {64, "QX_VCA_PAN1", 724, 0.5f},
    {95, "QX_VCA_PAN32", 848, 0.5f},
    {96, "RATE_CHORUS", 452, 0.5f},
    {107, "TUNE_GENERAL", 856, 0.5f},
    {109, "SAW_OSC1", 48, 1.0f},
    {138, "RELEASE_ON", 664, 1.0f},
    {141, "UNISSON", 692, 0.0f},
    {144, "PITCH_BEND_RANGE", 704, 13.0f / 22.0f},
    {149, "MATRIX_AMOUNT5", 628, 1.0f},
    {157, "SOURCE_AUDIO1", 500, 1.0f},
    {165, "FILTRE_QX_FILTRE_DOV3", 548, 0.0f},
    {184, "MIXER_ENV_T4A", 348, 0.2f},
    {190, "QX_FILTER_TYPE", 164, 0.0f},
    {191, "MODE_JEUX", 688, 1.0f},
    {192, "NBR_VOICES", 696, 0.09375f},
    {216, "FOOT_WHEEL_CONTROL", 712, 0.0f},
};
} // namespace

TEST(ProgramRecord, ResetWritesTheHeadTheNameAndEveryDefault)
{
    DovrelProgramRecord record;
    record.resetToDefaults();
    EXPECT_EQ(floatAt(record, 0), 1.0f);
    // Little-endian 1.0f: 00 00 80 3F.
    EXPECT_EQ(record.data()[2], 0x80);
    EXPECT_EQ(record.data()[3], 0x3F);
    EXPECT_EQ(textAt(record, 4), "Dovrel V1.0");
    EXPECT_EQ(textAt(record, 1000), "defaut");
    for (const auto& c : fieldCases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(floatAt(record, c.offset), c.defaultValue);
    }
    for (int line = 1; line <= 13; ++line)
        EXPECT_EQ(record.getMatrixLine(line), line == 5 ? 64 : 0) << line;
    EXPECT_EQ(record.getInt(576), 64); // matrix line 5 at bytes 576..579
}

// Each value set before the reset differs from what a reset would plausibly write, so a field that
// was touched shows up.
TEST(ProgramRecord, ResetLeavesMenusPathChannelAndModel)
{
    DovrelProgramRecord record;
    record.setFloat(860, 0.25f);
    record.setFloat(864, 0.5f);
    record.setFloat(868, 0.75f);
    record.setPresetPath("A/B/C");
    record.setFloat(DovrelProgramRecord::midiChannelOffset, 3.0f);
    record.setFloat(DovrelProgramRecord::modelOffset, 1.0f);
    // Fills the field with a recognisable letter. The version text has 11 characters, so the reset
    // writes bytes 4 to 14 and a zero at 15, and byte 16 still holds an X.
    record.setText(4, 32, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    record.resetToDefaults();
    EXPECT_EQ(record.getFloat(860), 0.25f);
    EXPECT_EQ(record.getFloat(864), 0.5f);
    EXPECT_EQ(record.getFloat(868), 0.75f);
    EXPECT_EQ(record.getPresetPath(), "A/B/C");
    // Reading by number what was written by name also ties the two named offsets to 1048 and 1052.
    EXPECT_EQ(record.getFloat(1048), 3.0f);
    EXPECT_EQ(record.getFloat(1052), 1.0f);
    // Only the version text and its zero are written; the rest of the field stays.
    EXPECT_EQ(record.data()[4 + 11], 0);
    EXPECT_EQ(record.data()[4 + 12], 'X');
}

TEST(ProgramRecord, KeyTableAgreesWithItsFields)
{
    const auto& keys = DovrelParameterKeys::instance();
    for (const auto& c : fieldCases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keys.findParameter(c.key), c.parameter);
        EXPECT_STREQ(keys.keyOf(c.parameter), c.key);
        EXPECT_EQ(keys.fieldOf(c.parameter).offset, c.offset);
    }
    // The search answers -1 for a key without a parameter number of its own, even where the record
    // stores its value, and it distinguishes upper and lower case.
    EXPECT_EQ(keys.findParameter("SYNTH_MODE"), -1);
    EXPECT_EQ(keys.findParameter("MATRIX_LINE_12"), -1);
    EXPECT_EQ(keys.findParameter("width_osc1"), -1);
    DovrelParameterKeys::KeyKind kind{};
    EXPECT_EQ(keys.parameterIndexForKey("MATRIX_LINE_11", &kind), 204);
    EXPECT_EQ(kind, DovrelParameterKeys::KeyKind::matrixLine);
    EXPECT_EQ(keys.parameterIndexForKey("CUTOFF_FILTER", &kind), 17);
    EXPECT_EQ(kind, DovrelParameterKeys::KeyKind::floatField);
    EXPECT_EQ(keys.fieldOf(156).offset, DovrelProgramRecord::modelOffset);
}

TEST(ProgramRecord, FieldsDoNotOverlap)
{
    const auto& keys = DovrelParameterKeys::instance();
    // One entry per byte of the record: the parameter that claimed it, or -1 while it is free.
    std::vector<int> owner(DovrelProgramRecord::size, -1);
    for (int32_t p = 0; p < DovrelParameterKeys::parameterCount; ++p)
    {
        const auto field = keys.fieldOf(p);
        // A parameter without storage carries a marker instead of an offset, so it must be skipped
        // before the range check.
        if (field.offset == DovrelParameterKeys::noField)
            continue;
        // Stops the test, because a field past the end would index the owner list out of range
        // below.
        ASSERT_LE(field.offset + 4, DovrelProgramRecord::size);
        for (size_t b = field.offset; b < field.offset + 4; ++b)
        {
            EXPECT_EQ(owner[b], -1) << "parameter " << p << " overlaps " << owner[b];
            owner[b] = p;
        }
    }
    // Nothing but fields between the version text and the menus, matrix 12/13 aside.
    for (size_t b = 36; b < 860; ++b)
    {
        if (b < 604 || b >= 612)
        {
            EXPECT_NE(owner[b], -1) << "byte " << b;
        }
    }
}

TEST(ProgramRecord, WrittenAndReadBackIsIdentical)
{
    DovrelTestStore store;
    DovrelProgramRecord record;
    record.resetToDefaults();
    // A float, an integer, a text and the model each get a value of their own, so the comparison
    // covers every kind of storage.
    record.setFloat(136, 0.62f);
    record.setMatrixLine(3, 1234);
    record.setPresetPath("Bank/Sub/Preset");
    record.setFloat(DovrelProgramRecord::modelOffset, 1.0f);

    {
        CWinFileIO file(store.paths());
        ASSERT_EQ(file.openInInstallFolder("record.bin", "wb"), CCPFileIO::ok);
        ASSERT_EQ(file.write(record.data(), 1, DovrelProgramRecord::size), CCPFileIO::ok);
        ASSERT_EQ(file.close(), CCPFileIO::ok);
    }
    DovrelProgramRecord back;
    {
        CWinFileIO file(store.paths());
        ASSERT_EQ(file.openInInstallFolder("record.bin", "rb"), CCPFileIO::ok);
        // A read answers the number of elements read.
        ASSERT_EQ(file.read(back.data(), 1, DovrelProgramRecord::size), 1056);
        file.close();
    }
    EXPECT_EQ(back, record);
    // The model field at 1052 ends the record: 1052 + 4 = 1056, with no header or padding in the
    // file.
    EXPECT_EQ(store.file("record.bin").getSize(), 1056);
}

TEST(ProgramRecord, TextFieldsAreCutToTheirSize)
{
    DovrelProgramRecord record;
    // The name occupies bytes 1000 to 1047, which leaves room for 47 letters and the closing zero.
    record.setProgramName(std::string(80, 'n'));
    EXPECT_EQ(record.getProgramName(), std::string(47, 'n'));
    EXPECT_EQ(record.data()[1047], 0);
    EXPECT_EQ(record.data()[1048], 0); // the MIDI channel field is untouched
    record.setPresetPath(std::string(300, 'p'));
    EXPECT_EQ(record.getPresetPath().size(), 127u);
}

TEST(ProgramRecord, EveryControllerMapKeyReadsBack)
{
    DovrelTestStore store;
    store.addControllerMap();
    Dovrel dovrel(nullptr, store.paths());
    const auto& keys = DovrelParameterKeys::instance();
    for (int32_t p = 0; p <= 204; ++p)
    {
        float value = 0.0f;
        const auto key = dovrel.keyForParameter(p, &value);
        if (key.empty())
            continue;
        EXPECT_EQ(keys.findParameter(key.c_str()), p) << key;
    }
    float value = 0.0f;
    // The integer of a matrix line comes back as a float here.
    EXPECT_EQ(dovrel.keyForParameter(198, &value), "MATRIX_LINE_5");
    EXPECT_EQ(value, 64.0f);
    EXPECT_EQ(dovrel.keyForParameter(207, &value), "");
    EXPECT_EQ(dovrel.keyForParameter(216, &value), "FOOT_WHEEL_CONTROL");
}

TEST(ProgramRecord, KeysWriteTheirFields)
{
    DovrelTestStore store;
    Dovrel dovrel(nullptr, store.paths());
    dovrel.setRecordValueByKey("CUTOFF_FILTER", 0.62f);
    dovrel.setRecordValueByKey("SYNTH_MODE", 1.0f);
    dovrel.setRecordValueByKey("NOT_A_KEY", 0.3f);
    dovrel.setMatrixLineByKey("MATRIX_LINE_12", 77);
    dovrel.setMatrixLineByKey("MATRIX_LINE_14", 99);
    const auto& record = dovrel.getProgramRecord();
    EXPECT_EQ(record.getFloat(136), 0.62f);
    EXPECT_EQ(record.getFloat(1052), 1.0f);
    EXPECT_EQ(record.getMatrixLine(12), 77);
    EXPECT_EQ(record.getInt(612), static_cast<int32_t>(0)); // MATRIX_AMOUNT1 untouched
}
} // namespace dovrel
