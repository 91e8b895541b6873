// The FrSky telemetry decoders: S.Port frames and hub values into the store,
// and the two byte-stream parsers with their framing and escapes.
#include "protocol/frsky_common.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "telemetry.h"

class FrskyDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset((void*)&Telemetry, 0, sizeof(Telemetry));
        FRSKY_ResetHub(&hub);
        memset(&sport, 0, sizeof(sport));
        memset(&stream, 0, sizeof(stream));
    }
    void Sport(u16 app_id, u32 value, u8 primary = 0x10)
    {
        const u8 f[8] = {0x1A, primary, (u8)app_id, (u8)(app_id >> 8),
                         (u8)value, (u8)(value >> 8), (u8)(value >> 16), (u8)(value >> 24)};
        FRSKY_ProcessSport(&hub, f, 100);
    }
    void HubBytes(const std::vector<u8>& bytes)
    {
        for (u8 b : bytes)
            FRSKY_HubByte(&stream, &hub, b);
    }
    struct FrskyHub hub;
    struct SportStream sport;
    struct HubStream stream;
};

TEST_F(FrskyDecode, SportValues)
{
    const struct {
        u16 app_id;
        u32 value;
        int id;
        s32 stored;
    } cases[] = {
        {0xF102, 200, TELEM_FRSKY_VOLT3, 264},
        {0xF103, 200, TELEM_FRSKY_VOLT2, 264},   // AD2GAIN 100
        {0xF104, 0x1FF, TELEM_FRSKY_VOLTA, 336},  // the first byte only
        {0x0110, (u32)-35, TELEM_FRSKY_VARIO, -35},
        {0x0210, 1260, TELEM_FRSKY_VOLTA, 1260},
        {0x0400, 45, TELEM_FRSKY_TEMP1, 45},
        {0x041F, 46, TELEM_FRSKY_TEMP2, 46},
        {0x0500, 3000, TELEM_FRSKY_RPM, 3000},
        {0x0600, 80, TELEM_FRSKY_FUEL, 80},
        {0x0028, 15, TELEM_FRSKY_CURRENT, 15},    // a hub value in an S.Port frame
        {0x0003, 1234, TELEM_FRSKY_RPM, 1234},
    };
    for (const auto& c : cases) {
        Telemetry.updated[0] = 0;
        Sport(c.app_id, c.value);
        EXPECT_EQ(Telemetry.value[c.id], c.stored) << std::hex << c.app_id;
        EXPECT_TRUE(TELEMETRY_IsUpdated(c.id)) << std::hex << c.app_id;
    }
    // Other primary ids and unknown application ids are ignored.
    struct Telemetry before;
    memcpy(&before, (const void*)&Telemetry, sizeof(before));
    Sport(0x0500, 1, 0x32);
    Sport(0x0700, 1);
    Sport(0x00FF, 1);   // hub id above 59
    EXPECT_EQ(memcmp(&before, (const void*)&Telemetry, sizeof(before)), 0);
}

TEST_F(FrskyDecode, SportAltitudeIsAboveTheFirstValue)
{
    Sport(0x0100, 12000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 0);
    Sport(0x0101, 12550);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 550);
    Sport(0x0100, 11000);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], -1000);
}

TEST_F(FrskyDecode, SportCellsAndTheirMinimum)
{
    // Cells 0 and 1 of 3: 4.10 V and 3.90 V (in 2 mV steps before / 5).
    Sport(0x0300, (u32)(2050 << 8) | (u32)(1950u << 20) | 0x30 | 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL1], 410);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 390);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 800);
    // Cell 2 of 3 alone (no cell 3 follows).
    Sport(0x0300, (u32)(2000 << 8) | (u32)(100u << 20) | 0x30 | 2);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL3], 400);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL4], 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 1200);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 390);
    // A replaced cell adjusts the sum; cell numbers beyond six are dropped.
    Sport(0x0300, (u32)(1500 << 8) | (u32)(1950u << 20) | 0x30 | 0);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 1090);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 300);
    Sport(0x0300, (u32)(1500 << 8) | 0xF0 | 0x0F);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALL_CELL], 1090);
}

TEST_F(FrskyDecode, SportGps)
{
    // 51 deg 30.1234 min: (30 + 51 * 60) * 600000 / 10000 ...
    u32 a = 51 * 600000 + 301234;
    Sport(0x0800, a);
    EXPECT_EQ(Telemetry.gps.latitude, (30 + 51 * 60) * 60000 + 1234 * 6);
    Sport(0x0800, a | 0x80000000 | 0x40000000);
    EXPECT_EQ(Telemetry.gps.longitude, -((30 + 51 * 60) * 60000 + 1234 * 6));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_LAT));
    EXPECT_TRUE(TELEMETRY_IsUpdated(TELEM_GPS_LONG));
    Sport(0x0820, 12345);
    EXPECT_EQ(Telemetry.gps.altitude, 123450);
    Sport(0x0830, 10800);
    EXPECT_EQ(Telemetry.gps.velocity, 5556u);
    // Date 2025-12-21 (year, month, day in bytes 3, 2, 1; byte 0 nonzero),
    // then the time 13:45:30.
    Sport(0x0850, (25u << 24) | (12u << 16) | (21u << 8) | 0xFF);
    EXPECT_FALSE(TELEMETRY_IsUpdated(TELEM_GPS_TIME));
    Sport(0x0850, (13u << 24) | (45u << 16) | (30u << 8));
    EXPECT_EQ(Telemetry.gps.time, (25u << 26) | (12u << 22) | (21u << 17) | (13u << 12) | (45u << 6) | 30u);
}

TEST_F(FrskyDecode, HubValues)
{
    const struct {
        u8 id;
        u16 value;
        int store;
        s32 stored;
    } cases[] = {
        {0x02, (u16)-12, TELEM_FRSKY_TEMP1, -12},
        {0x05, 70, TELEM_FRSKY_TEMP2, 70},
        {0x03, 6000, TELEM_FRSKY_RPM, 6000},
        {0x04, 55, TELEM_FRSKY_FUEL, 55},
        {0x30, (u16)-250, TELEM_FRSKY_VARIO, -250},
        {0x39, 1234, TELEM_FRSKY_VOLT3, 12340},
        {0x39, 2500, TELEM_FRSKY_VOLT3, 500},
        {0x28, 100, TELEM_FRSKY_CURRENT, 100},
    };
    for (const auto& c : cases) {
        FRSKY_ProcessHub(&hub, c.id, c.value);
        EXPECT_EQ(Telemetry.value[c.store], c.stored) << (int)c.id;
    }
    // Voltage parts: the fraction counts only right after the whole part.
    FRSKY_ProcessHub(&hub, 0x3A, 12);
    FRSKY_ProcessHub(&hub, 0x3B, 6);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLTA], (12 * 21000 + 6 * 2100) / 110);
    FRSKY_ProcessHub(&hub, 0x3B, 9);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_VOLTA], (12 * 21000 + 6 * 2100) / 110);
    // One cell: index in bits 7-4, voltage bytes swapped.
    FRSKY_ProcessHub(&hub, 0x06, (u16)(0x08 | 0x10 | (0x34 << 8)));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_CELL2], 0x834 / 5);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 0);   // cell 1 not seen yet
    FRSKY_ProcessHub(&hub, 0x06, (u16)(0x08 | 0x00 | (0x98 << 8)));
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_MIN_CELL], 0x834 / 5);
}

TEST_F(FrskyDecode, HubAltitudeAndGps)
{
    // Barometric altitude: metres then fraction; the first is the ground.
    FRSKY_ProcessHub(&hub, 0x10, 100);
    FRSKY_ProcessHub(&hub, 0x21, 50);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 0);
    FRSKY_ProcessHub(&hub, 0x10, 102);
    FRSKY_ProcessHub(&hub, 0x21, 75);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 225);
    FRSKY_ProcessHub(&hub, 0x21, 99);   // not after 0x10: ignored
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_ALTITUDE], 225);
    // GPS altitude, speed and position, each complete with its last part.
    FRSKY_ProcessHub(&hub, 0x01, 250);
    FRSKY_ProcessHub(&hub, 0x09, 40);
    EXPECT_EQ(Telemetry.gps.altitude, 250400);
    FRSKY_ProcessHub(&hub, 0x11, 10);
    FRSKY_ProcessHub(&hub, 0x19, 50);
    EXPECT_EQ(Telemetry.gps.velocity, (u32)(1050 * 5556 / 1080));
    // The largest whole knots do not overflow (nor count as negative).
    FRSKY_ProcessHub(&hub, 0x11, 0xFFFF);
    FRSKY_ProcessHub(&hub, 0x19, 99);
    EXPECT_EQ(Telemetry.gps.velocity, (u32)((65535ull * 100 + 99) * 5556 / 1080));
    FRSKY_ProcessHub(&hub, 0x12, 1234);
    FRSKY_ProcessHub(&hub, 0x1A, 5678);
    FRSKY_ProcessHub(&hub, 0x22, 'W');
    EXPECT_EQ(Telemetry.gps.longitude, -((34 + 12 * 60) * 60000 + 5678 * 6));
    FRSKY_ProcessHub(&hub, 0x13, 4807);
    FRSKY_ProcessHub(&hub, 0x1B, 38);
    FRSKY_ProcessHub(&hub, 0x23, 'N');
    EXPECT_EQ(Telemetry.gps.latitude, (7 + 48 * 60) * 60000 + 38 * 6);
    FRSKY_ProcessHub(&hub, 0x15, (u16)(21 | 12 << 8));
    FRSKY_ProcessHub(&hub, 0x16, 25);
    FRSKY_ProcessHub(&hub, 0x17, (u16)(13 | 45 << 8));
    FRSKY_ProcessHub(&hub, 0x18, 30);
    EXPECT_EQ(Telemetry.gps.time, (25u << 26) | (12u << 22) | (21u << 17) | (13u << 12) | (45u << 6) | 30u);
}

TEST_F(FrskyDecode, HubStreamFramingAndEscapes)
{
    // 5D 3E is 0x3E ^ 0x60 = 0x5E; a closing 0x5E opens the next frame.
    HubBytes({0x5E, 0x03, 0x5D, 0x3E, 0x00, 0x5E, 0x04, 0x21, 0x00, 0x5E});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0x5E);
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_FUEL], 0x21);
    // An id of 0x40 or more, or a byte after the value, drops the frame.
    HubBytes({0x5E, 0x45, 0x01, 0x00, 0x5E});
    HubBytes({0x5E, 0x03, 0x01, 0x00, 0x77, 0x5E});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 0x5E);
    // Bytes outside a frame are ignored until the next 0x5E.
    HubBytes({0x03, 0x09, 0x00, 0x5E, 0x03, 0x09, 0x00, 0x5E});
    EXPECT_EQ(Telemetry.value[TELEM_FRSKY_RPM], 9);
}

TEST_F(FrskyDecode, SportStreamFramingAndEscapes)
{
    const std::vector<u8> bytes = {0x11, 0x7E, 0x1A, 0x10, 0x7E,   // restart
                                   0x1A, 0x10, 0x00, 0x05, 0x7D, 0x5E, 0x00, 0x00, 0x00, 0xAB};
    const u8* done = nullptr;
    int frames = 0;
    for (u8 b : bytes) {
        const u8* f = FRSKY_SportByte(&sport, b);
        if (f) {
            done = f;
            frames++;
        }
    }
    ASSERT_EQ(frames, 1);
    const u8 expected[8] = {0x1A, 0x10, 0x00, 0x05, 0x7E, 0x00, 0x00, 0x00};
    EXPECT_EQ(memcmp(done, expected, 8), 0);
    EXPECT_EQ(sport.state, STATE_DATA_IDLE);
}
