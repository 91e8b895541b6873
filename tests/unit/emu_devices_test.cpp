// The emulator's inert devices: pin names of the hardware file, identity,
// fixed readings, and the file-system helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "config/tx.h"
#include "hal.h"
#include "misc.h"
#include "scratch_dir.h"

// A port letter maps to that hex digit repeated eight times, except G, which gives 0xABCDEFAB. F
// and S share port 0xFFFFFFFF and take a hexadecimal value of up to 16 bits, so F10000 is refused.
// Case doesn't matter.
TEST(EmuDevices, PinNames)
{
    struct {
        const char* name;
        // None in the tested spellings counts as a valid name: it returns 1 and clears both port
        // and pin.
        int ok;
        u32 port;
        // For a numbered pin this is the mask 1 << number, so b12 gives 0x1000. After F or S the
        // digits are the value itself, so F1f gives 0x001f.
        u16 pin;
    } cases[] = {
        {"A0", 1, 0xAAAAAAAA, 0x0001}, {"b12", 1, 0xBBBBBBBB, 0x1000}, {"C15", 1, 0xCCCCCCCC, 0x8000},
        {"d3", 1, 0xDDDDDDDD, 0x0008}, {"E7", 1, 0xEEEEEEEE, 0x0080}, {"g1", 1, 0xABCDEFAB, 0x0002},
        {"F1f", 1, 0xFFFFFFFF, 0x001f}, {"s80", 1, 0xFFFFFFFF, 0x0080}, {"SffFF", 1, 0xFFFFFFFF, 0xffff},
        {"None", 1, 0, 0}, {"NONE", 1, 0, 0}, {"none", 1, 0, 0},
        {"A16", 0, 0, 0}, {"B99", 0, 0, 0}, {"H1", 0, 0, 0}, {"Z3", 0, 0, 0}, {"", 0, 0, 0},
        {"A", 0, 0, 0}, {"Ax", 0, 0, 0}, {"F", 0, 0, 0}, {"Fxyz", 0, 0, 0}, {"F10000", 0, 0, 0},
    };
    for (auto& c : cases) {
        // Values no name produces, so a refused name can be seen to leave the port as it was.
        Transmitter.module_enable[0] = {0x1234, 0x5678};
        int r = MCU_SetPin(&Transmitter.module_enable[0], c.name);
        EXPECT_EQ(r, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(Transmitter.module_enable[0].port, c.port) << c.name;
            EXPECT_EQ(Transmitter.module_enable[0].pin, c.pin) << c.name;
        } else {
            EXPECT_EQ(Transmitter.module_enable[0].port, 0x1234u) << c.name << " left unchanged";
        }
    }
}

// The return value tells whether the pin is one of the first four module_enable entries, not
// whether the name was understood: port and pin are stored even where 0 is returned.
TEST(EmuDevices, OnlyTheFirstFourModuleEnablePinsCount)
{
    for (int m = 0; m < NUM_TX_MODULES; m++) {
        int r = MCU_SetPin(&Transmitter.module_enable[m], "B3");
        EXPECT_EQ(r, m < 4 ? 1 : 0) << m;
        EXPECT_EQ(Transmitter.module_enable[m].port, 0xBBBBBBBBu);
    }
    struct mcu_pin other = {};
    EXPECT_EQ(MCU_SetPin(&other, "C4"), 0);
    EXPECT_EQ(other.port, 0xCCCCCCCCu);
    EXPECT_EQ(other.pin, 0x10);
}

TEST(EmuDevices, SerialNumberIsFixedWithoutTxid)
{
    const u8 fixed[12] = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    // A zero txid selects the fixed bytes.
    Transmitter.txid = 0;
    u8 buf[16];
    // The filler shows where writing stops, here after 12 of 16 bytes and below after 3.
    memset(buf, 0x5a, sizeof(buf));
    MCU_SerialNumber(buf, sizeof(buf));
    EXPECT_EQ(memcmp(buf, fixed, 12), 0);
    EXPECT_EQ(buf[12], 0x5a); // at most 12 bytes exist
    memset(buf, 0x5a, sizeof(buf));
    MCU_SerialNumber(buf, 3);
    EXPECT_EQ(memcmp(buf, fixed, 3), 0);
    EXPECT_EQ(buf[3], 0x5a);
}

TEST(EmuDevices, SerialNumberFollowsTxid)
{
    u8 a[12], b[12], c[12];
    Transmitter.txid = 0x12345678;
    MCU_SerialNumber(a, 12);
    MCU_SerialNumber(b, 12);
    Transmitter.txid = 0x12345679;
    MCU_SerialNumber(c, 12);
    // Transmitter is shared by the tests, so the txid goes back to zero before the checks.
    Transmitter.txid = 0;
    EXPECT_EQ(memcmp(a, b, 12), 0);
    EXPECT_NE(memcmp(a, c, 12), 0);
    // The same generator steps by hand: seed fed the txid bytes, one output
    // skipped, then three outputs lowest byte first.
    u32 seed = 0x4D3AB5D0;
    // The txid goes in lowest byte first: 0x12345678 is fed as 0x78, 0x56, 0x34, 0x12.
    for (u8 byte : {0x78, 0x56, 0x34, 0x12})
        rand32_r(&seed, byte);
    rand32_r(&seed, 0);
    // Three 32-bit outputs fill the 12 bytes, so a[4] is the lowest byte of the second output.
    for (int w = 0; w < 3; w++) {
        u32 v = rand32_r(&seed, 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(a[w * 4 + i], (u8)(v >> (8 * i)));
    }
}

// The length includes the terminating zero: 5 leaves room for the four letters KORA, 1 for the
// terminator alone, and 10 just fits the nine-character name.
TEST(EmuDevices, TxNameIsCutToTheBuffer)
{
    struct {
        int len;
        const char* name;
    } cases[] = {{5, "KORA"}, {1, ""}, {10, "KORAX-Emu"}, {12, "KORAX-Emu"}, {40, "KORAX-Emu"}};
    for (auto& c : cases) {
        u8 buf[64];
        memset(buf, 'x', sizeof(buf));
        TxName(buf, c.len);
        EXPECT_STREQ((const char*)buf, c.name) << c.len;
    }
    // With length 0 not even the terminator may be written.
    u8 untouched = 'x';
    TxName(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(EmuDevices, FixedReadings)
{
    EXPECT_EQ(PWR_ReadVoltage(), 5100u);
    EXPECT_EQ(SPIFlash_ReadID(), 0x12345678u);
    EXPECT_EQ(ReadFlashID(), 0u);
    EXPECT_EQ(PROTOSPI_xfer(0xa5), 0xa5);
    EXPECT_EQ(PROTOSPI_read3wire(), 0);
    EXPECT_EQ(CYRF_Reset() + A7105_Reset() + CC2500_Reset(), 3);
    EXPECT_EQ(SPI_ConfigSwitch(0x0f, 0x0e), 1);
    EXPECT_EQ(SPI_ProtoGetPinConfig(1, 0), 0);
    u8 data[2] = {1, 2};
    EXPECT_EQ(UART_Send(data, 2), 0);
    // Leaves the first module's enable pin at the values that the name B12 parses to.
    MCU_InitModules();
    EXPECT_EQ(Transmitter.module_enable[0].port, 0xBBBBBBBBu);
    EXPECT_EQ(Transmitter.module_enable[0].pin, 0x1000);
    EXPECT_EQ(Transmitter.module_poweramp, 1);
}

TEST(EmuDevices, PpmOutputIsPrintedUpToTheFirstZeroPulse)
{
    // 950 is padded to four digits, and 1500 is never printed because it follows the zero.
    volatile u16 pulses[] = {1100, 950, 2000, 0, 1500};
    testing::internal::CaptureStdout();
    PPM_Enable(400, pulses);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PPM: low=400 1100 0950 2000 \n");
}

TEST(EmuDevices, DirectoryListingGivesEightDotThreeNames)
{
    ScratchDir dir;
    ScratchDir::write("d/model1.ini", "");
    ScratchDir::write("d/a_very_long_name.txt", "");
    EXPECT_EQ(FS_OpenDir("missing"), 0);
    // No directory is open after the failed FS_OpenDir, so this has to return 0 without storing a
    // name; a string literal must not be written to.
    EXPECT_EQ(FS_ReadDir((char*)"x"), 0);
    ASSERT_EQ(FS_OpenDir("d"), 1);
    std::set<std::string> names;
    // Eight characters, a dot, three more and the terminator. The long name is cut to its first 12
    // characters without regard to its extension.
    char name[13];
    while (FS_ReadDir(name))
        names.insert(name);
    FS_CloseDir();
    EXPECT_EQ(names, (std::set<std::string>{"model1.ini", "a_very_long_"}));
}

TEST(EmuDevices, FemptyZeroesAFileKeepingItsLength)
{
    ScratchDir dir;
    ScratchDir::write("log.bin", "abcdefgh");
    FILE* fh = fopen("log.bin", "r+b");
    ASSERT_TRUE(fh);
    // Starting in the middle shows that fempty clears the bytes before the position too and then
    // rewinds, so the Z lands on byte 0.
    fseek(fh, 5, SEEK_SET);
    fempty(fh);
    EXPECT_EQ(ftell(fh), 0);
    fputc('Z', fh);
    fclose(fh);
    // The explicit length 8 keeps the embedded zeros; without it the string would end after the Z.
    EXPECT_EQ(ScratchDir::read("log.bin"), std::string("Z\0\0\0\0\0\0\0", 8));
}

TEST(EmuDevices, MountChangesIntoTheFileSystem)
{
    ScratchDir dir;
    // Fails while filesystem/korax doesn't exist below the current directory.
    EXPECT_EQ(FS_Mount(nullptr, ""), 0);
    ScratchDir::write("filesystem/korax/tx.ini", "");
    EXPECT_EQ(FS_Mount(nullptr, ""), 1);
    // The relative name is found only because the mount has changed the working directory.
    EXPECT_TRUE(ScratchDir::exists("tx.ini"));
}
