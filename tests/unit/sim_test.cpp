// The headless target: the buzzer on virtual time, the radio bus recorder and
// the display pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hal.h"
#include "scratch_dir.h"
#include "target/common/emu/emu.h"
#include "target/emu_korax/emu_state.h"
#include "target/sim/sim.h"

// Checks the headless target's sound, bus recorder and screenshots by running virtual time and
// comparing exact results. The sound tests share two globals: next_note() takes its notes from
// tune and logs in asked_at when it was asked, so each test sets both before it starts a sound.
// The recorder and picture tests write into a scratch directory and compare the text that comes
// back.
static std::vector<u32> asked_at;
static std::vector<u16> tune;
// The tune callback: it sets the pitch of the next note and returns its length, and 0 ends the
// tune. The length 50 doubles as the mark for a rest, which is played as frequency 0.
static u16 next_note()
{
    asked_at.push_back(CLOCK_getms());
    if (tune.empty())
        return 0;
    u16 n = tune.front();
    tune.erase(tune.begin());
    SOUND_SetFrequency(n == 50 ? 0 : 880, 80);
    return n;
}

TEST(SimSound, NotesEndOnVirtualTime)
{
    SOUND_Init();
    asked_at.clear();
    tune = {50, 200};
    SOUND_SetFrequency(440, 100);
    u32 start = CLOCK_getms();
    SOUND_StartWithoutVibrating(100, next_note);
    EXPECT_TRUE(SIM_SoundPlaying());
    // Stopping one tick short of 100 and then running one more pins the end of the note to the
    // exact tick.
    SIM_RunMs(99);
    EXPECT_TRUE(asked_at.empty());
    SIM_RunMs(1);
    ASSERT_EQ(asked_at.size(), 1u);
    EXPECT_EQ(asked_at[0] - start, 100u);
    EXPECT_EQ(SIM_SoundVolume(), 0u); // a rest: frequency 0
    SIM_RunMs(50);
    ASSERT_EQ(asked_at.size(), 2u);
    EXPECT_EQ(asked_at[1] - start, 150u);
    EXPECT_EQ(SIM_SoundFrequency(), 880u);
    // The notes last 100, 50 and 200, so the callback is asked at 100, 150 and 350. The third time
    // the tune is empty, and the 0 it returns ends the sound.
    SIM_RunMs(200);
    ASSERT_EQ(asked_at.size(), 3u);
    EXPECT_EQ(asked_at[2] - start, 350u);
    EXPECT_FALSE(SIM_SoundPlaying());
}

TEST(SimSound, StopEndsTheTune)
{
    SOUND_Init();
    asked_at.clear();
    tune = {100};
    SOUND_Start(10, next_note, 1);
    SOUND_Stop();
    // Runs well past the first note's 10, so a callback that was still pending would show up in
    // asked_at.
    SIM_RunMs(50);
    EXPECT_TRUE(asked_at.empty());
    EXPECT_FALSE(SIM_SoundPlaying());
}

TEST(SimSpi, RecordsOneLinePerChipSelect)
{
    ScratchDir dir;
    ASSERT_TRUE(SIM_SpiOn("spi.txt"));
    u32 t = CLOCK_getms();
    PROTOSPI_xfer(0x11); // outside a window: not recorded
    PROTOSPI_pin_clear(0);
    PROTOSPI_xfer(0xa0);
    PROTOSPI_xfer(0x8b);
    PROTOSPI_xfer(0x00);
    PROTOSPI_pin_set(0);
    SIM_RunMs(2);
    PROTOSPI_pin_clear(3);
    PROTOSPI_xfer(0xff);
    PROTOSPI_pin_set(3);
    PROTOSPI_pin_clear(2); // left open: closed by spi off
    SIM_SpiOff();
    PROTOSPI_pin_clear(1); // no longer recording
    PROTOSPI_pin_set(1);
    // Each line is the time, the chip name and the bytes in hex. The window left open on pin 2 has
    // no bytes, so its line ends after the name.
    std::string expected = std::to_string(t) + " CYRF6936 a0 8b 00\n" + std::to_string(t + 2) +
                           " NRF24l01 ff\n" + std::to_string(t + 2) + " CC2500\n";
    EXPECT_EQ(ScratchDir::read("spi.txt"), expected);
}

TEST(SimSpi, LongWindowsStayOneLine)
{
    ScratchDir dir;
    ASSERT_TRUE(SIM_SpiOn("spi.txt"));
    PROTOSPI_pin_clear(1);
    for (int i = 0; i < 1000; i++)
        PROTOSPI_xfer((u8)i);
    PROTOSPI_pin_set(1);
    SIM_SpiOff();
    std::string s = ScratchDir::read("spi.txt");
    EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 1);
    // One space before the chip name and one before each of the 1000 bytes.
    EXPECT_EQ(std::count(s.begin(), s.end(), ' '), 1 + 1000);
    EXPECT_NE(s.find(" A7105 00 01 02"), std::string::npos);
    // The last byte is 999 cut to eight bits: 999 - 3 * 256 = 231, or e7.
    EXPECT_EQ(s.substr(s.size() - 4), " e7\n");
    EXPECT_FALSE(SIM_SpiOn("no/such/dir/spi.txt"));
}

TEST(SimPicture, PbmRowsAreDisplayRows)
{
    ScratchDir dir;
    LCD_Clear(0);
    // Opposite corners are set, so a mirrored or transposed picture would fail one of the row
    // checks.
    LCD_DrawPixelXY(0, 0, 1);
    LCD_DrawPixelXY(127, 63, 1);
    ASSERT_TRUE(EMU_SavePbm("shot.pbm"));
    std::string s = ScratchDir::read("shot.pbm");
    std::string row0 = "1" + std::string(127, '0') + "\n";
    std::string last = std::string(127, '0') + "1\n";
    EXPECT_EQ(s.substr(0, 10), "P1\n128 64\n");
    // A row is 128 digits and a line feed, 129 characters, after a header of 10. All 64 rows make
    // 10 + 64 * 129 = 8266.
    EXPECT_EQ(s.substr(10, 129), row0);
    EXPECT_EQ(s.substr(s.size() - 129), last);
    EXPECT_EQ(s.size(), 10u + 64 * 129);
    ASSERT_TRUE(EMU_SavePng("shot.png"));
    // A PNG file starts with a non-text byte followed by these three letters.
    EXPECT_EQ(ScratchDir::read("shot.png").substr(1, 3), "PNG");
    EXPECT_FALSE(EMU_SavePng("no/such/dir/shot.png"));
}
