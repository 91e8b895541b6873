// The hardware file: voice player, modules, pins, transmitter id, and the
// lines that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "config/hardware_ini.h"
#include "config/tx.h"
#include "scratch_dir.h"

namespace {

// Runs hardware.ini texts through the real settings loader and checks what ends up in the global
// Transmitter. Tests mostly go through load(), which writes the text, loads the settings and hands
// back the console output; the assertions then read Transmitter directly. As that struct outlives
// a load, the tests that load several files in a row also show that a key left out of the next
// file returns to its default.
class HardwareTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Loading the settings also reads the voice table.
    void SetUp() override { ScratchDir::copy_shipped("media/voice.ini"); }
    // The transmitter settings loaded over the given hardware file (console
    // output captured and returned).
    std::string load(const std::string& hardware)
    {
        ScratchDir::write("hardware.ini", hardware);
        // Capture has to start before the load. GoogleTest allows one stdout capture at a time, so
        // load() can't be called while a test holds its own.
        testing::internal::CaptureStdout();
        CONFIG_LoadTx();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(HardwareTest, FittedHardware)
{
    std::string out = load("voice=dfplayer\n[modules]\nhas_pa-cc2500=1\nenable-a7105=B11\nforce=1\n");
    EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER);
    // Bits follow the module index: CYRF6936 is 0 and CC2500 is 2, so the value is 1 | 4 = 5.
    EXPECT_EQ(Transmitter.module_poweramp, 1 | (1 << CC2500)); // CYRF's amplifier by default
    EXPECT_EQ(Transmitter.module_enable[A7105].port, 0xBBBBBBBBu);
    EXPECT_EQ(Transmitter.module_enable[A7105].pin, 1u << 11);
    EXPECT_EQ(Transmitter.extra_hardware, FORCE_MODULES);
    EXPECT_EQ(out, "Set A7105 Enable: B11 port: bbbbbbbb pin: 0800\n");
}

TEST_F(HardwareTest, KeyTable)
{
    struct Case {
        const char* file;
        // A plain function pointer, so the lambdas can't capture and check only globals.
        void (*check)();
    } cases[] = {
        {"voice=audiofx\n", [] { EXPECT_EQ(Transmitter.audio_player, AUDIO_AUDIOFX); }},
        {"voice=dfplayer\nvoice=mp3\n", [] { EXPECT_EQ(Transmitter.audio_player, AUDIO_NONE); }},
        {"VOICE=DFPlayer\n", [] { EXPECT_EQ(Transmitter.audio_player, AUDIO_DF_PLAYER); }},
        {"voice-uart5=1\nvoice-uart5=0\n", [] { EXPECT_EQ(Transmitter.audio_uart5, 1); }},
        {"voice-uart5=0\n", [] { EXPECT_EQ(Transmitter.audio_uart5, 0); }},
        {"txid=1A2B\n", [] { EXPECT_EQ(Transmitter.txid, 0x1A2Bu); }},
        {"txid=FFFFFFFF\n", [] { EXPECT_EQ(Transmitter.txid, 0xFFFFFFFFu); }},
        {"[modules]\nhas_pa-cyrf6936=0\nconfig-multimod=1F3\n", [] {
             EXPECT_EQ(Transmitter.module_poweramp, 0);
             // The value is read as hex and only its low byte stays: 1F3 becomes 0xF3.
             EXPECT_EQ(Transmitter.module_config[MULTIMOD], 0xF3);
         }},
        {"[modules]\nforce=0\nenable-cc2500=none\n", [] {
             EXPECT_EQ(Transmitter.extra_hardware, 0);
             EXPECT_EQ(Transmitter.module_enable[CC2500].port, 0u);
         }},
        // Lines that change nothing: unknown keys before any section, unknown
        // module keys and names, short keys, refused pins, other sections.
        {"nonsense=1\n[modules]\nenable\nenable=B3\nhas_pa=1\nhas_pa-\nhas_pa-cc2501=1\nfoo-cc2500=1\n"
         "enable-cc2500=B16\nenable-cc2500=Q1\n[other]\nforce=1\n",
         [] {
             // Bit 0 is the default, back again although an earlier case cleared it with
             // has_pa-cyrf6936=0.
             EXPECT_EQ(Transmitter.module_poweramp, 1);
             EXPECT_EQ(Transmitter.extra_hardware, 0);
             EXPECT_EQ(Transmitter.module_enable[CC2500].port, 0u);
         }},
    };
    for (const Case& c : cases) {
        load(c.file);
        c.check();
    }
}

TEST_F(HardwareTest, ErrorLinesAndExtraSwitches)
{
    ScratchDir::write("hardware.ini", "[modules]\nforce=1\nhas_pa-xyz=1\n");
    EXPECT_EQ(CONFIG_LoadHardware(), 3);
    // The switch word goes to the hardware layer: 3x1 makes SWA present.
    load("extra-switches=3x1\n");
    // Bit 11 is the first position of SW A; a set bit means the source is absent.
    EXPECT_EQ(Transmitter.ignore_src & (1u << 11), 0u);
    load("");
    EXPECT_NE(Transmitter.ignore_src & (1u << 11), 0u);
}

TEST_F(HardwareTest, ModuleNames)
{
    const char* names[] = {"CYRF6936", "a7105", "Cc2500", "nrf24l01", "MULTIMOD"};
    // The names must stand in index order, one for each value below TX_MODULE_LAST. Their mixed
    // case shows that case is ignored.
    for (int i = 0; i < TX_MODULE_LAST; i++)
        EXPECT_EQ(get_module_index(names[i]), i);
    EXPECT_EQ(get_module_index("CYRF"), -1);
    EXPECT_EQ(get_module_index(""), -1);
}

TEST_F(HardwareTest, ShippedFileChangesNothing)
{
    // An empty file gives the plain defaults as the baseline for the byte comparison below.
    load("");
    struct Transmitter bare = Transmitter;
    std::filesystem::remove("hardware.ini");
    ScratchDir::copy_shipped("hardware.ini");
    testing::internal::CaptureStdout();
    CONFIG_LoadTx();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(CONFIG_LoadHardware(), 0);
    EXPECT_EQ(memcmp(&bare, &Transmitter, sizeof(Transmitter)), 0);
}

} // namespace
