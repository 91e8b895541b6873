// The buzzer's tone generator: the sine table, silence, and how notes end and
// hand over to the next one.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "target/common/emu/tone.h"

static std::vector<u16> notes;
static int asked;
static u16 next_note()
{
    asked++;
    if (notes.empty())
        return 0;
    u16 n = notes.front();
    notes.erase(notes.begin());
    return n;
}

TEST(EmuTone, TableHoldsOnePeriodAtTheVolume)
{
    TONE_SetFrequency(441, 50);
    EXPECT_EQ(tone.table_size, 100);
    EXPECT_NEAR(tone.sine[25], 0.5, 1e-6);
    EXPECT_NEAR(tone.sine[75], -0.5, 1e-6);
    TONE_SetFrequency(1000, 100);
    EXPECT_EQ(tone.table_size, 44);
    TONE_SetFrequency(177, 100);
    EXPECT_EQ(tone.table_size, 249);
    TONE_SetFrequency(441, 250); // more than full volume is full volume
    EXPECT_NEAR(tone.sine[25], 1.0, 1e-6);
    // Too low for the table: played at the lowest frequency it holds.
    TONE_SetFrequency(20, 100);
    EXPECT_LE(tone.table_size, TONE_TABLE_SIZE);
}

TEST(EmuTone, FrequencyZeroIsSilenceOfTheNotesLength)
{
    TONE_SetFrequency(0, 100);
    EXPECT_EQ(tone.table_size, TONE_TABLE_SIZE);
    TONE_Start(10); // 441 samples
    notes.clear();
    asked = 0;
    std::vector<float> out(2 * 441);
    EXPECT_EQ(TONE_Fill(out.data(), 440, next_note), 1);
    EXPECT_EQ(asked, 0);
    for (float s : out)
        EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(TONE_Fill(out.data(), 1, next_note), 0);
    EXPECT_EQ(asked, 1);
}

TEST(EmuTone, NotesHandOverOnTheirLastSample)
{
    TONE_SetFrequency(441, 100);
    TONE_Start(1); // 44 samples
    notes = {2, 0};
    asked = 0;
    std::vector<float> out(2 * 200, 9.0f);
    EXPECT_EQ(TONE_Fill(out.data(), 43, next_note), 1);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(out[0], out[1]); // both channels
    EXPECT_EQ(TONE_Fill(out.data(), 1, next_note), 1);
    EXPECT_EQ(asked, 1); // the next note: 2 ms, 88 samples
    EXPECT_EQ(tone.phase, 0);
    EXPECT_EQ(TONE_Fill(out.data(), 87, next_note), 1);
    EXPECT_EQ(asked, 1);
    // The tune ends inside this buffer; the rest of it is silence.
    out.assign(out.size(), 9.0f);
    EXPECT_EQ(TONE_Fill(out.data(), 10, next_note), 0);
    EXPECT_EQ(asked, 2);
    for (int i = 2; i < 20; i++)
        EXPECT_EQ(out[i], 0.0f) << i;
}
