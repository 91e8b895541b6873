// Channel-order remapping: everything that belongs to outputs 1-5 moves to the
// channel the new protocol's receiver expects it on.
#include <gtest/gtest.h>

#include <cstring>

#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "remap_channels.h"

namespace {

// Checks that a change of protocol carries each stick's mixer line, and the settings that refer to
// its output, to the channel where the new order wants them. SetUp fills the global Model afresh
// for each test with one line per stick; a test then sets the new protocol, passes the old one's
// channel map to RemapChannelsForProtocol and reads Model back.
class RemapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&Model, 0, sizeof(Model));
        for (unsigned i = 0; i < NUM_OUT_CHANNELS; i++)
            MIXER_SetDefaultLimit(&Model.limits[i]);
        // One line per stick into outputs 1-4 in the order E, A, T, R.
        const u8 srcs[] = {INP_ELEVATOR, INP_AILERON, INP_THROTTLE, INP_RUDDER};
        for (unsigned i = 0; i < 4; i++) {
            Model.mixers[i].src = srcs[i];
            Model.mixers[i].dest = (u8)i;
            Model.mixers[i].scalar = 100;
            Model.templates[i] = MIXERTEMPLATE_SIMPLE;
        }
    }
    // Gives the output of the first line fed by src, or -1 if there is none, so a lost line can't
    // pass for one on output 0.
    static int dest_of(u8 src)
    {
        for (auto& m : Model.mixers)
            if (m.src == src)
                return m.dest;
        return -1;
    }
};

// From E, A, T, R to T, A, E, R: index 0 goes to 2, 2 goes to 0, while 1 and 3 stay.
TEST_F(RemapTest, VaviToDsmx)
{
    Model.limits[2].safetysw = INP_HOLD1;
    Model.templates[2] = MIXERTEMPLATE_COMPLEX;
    Model.timer[0].src = SRC_FIRST_OUTPUT + 2;                     // Ch3
    Model.trims[0].sw = SRC_FIRST_OUTPUT + 1;                      // Ch2
    Model.trims[1].sw = (u8)((SRC_FIRST_OUTPUT + 1) | SRC_INVERT); // !Ch2 stays
    Model.safety[SRC_FIRST_OUTPUT] = SAFE_MAX;
    // Source 92 is bit 4 of byte 11; after the move Ch3's source 94, bit 6 of the same byte, must
    // be set instead.
    Model.datalog.source[92 / 8] |= 1 << (92 % 8);                 // Ch1
    ELEM_SET(&Model.pagecfg2.elem[0], 1, 1, ELEM_BIGBOX);
    Model.pagecfg2.elem[0].src = 63 + 2;                           // box of Ch3
    ELEM_SET(&Model.pagecfg2.elem[1], 2, 2, ELEM_BAR);
    Model.pagecfg2.elem[1].src = 1;                                // bar of Ch1
    // This replaces the aileron line, which is why no aileron check follows.
    Model.mixers[1].src = SRC_FIRST_OUTPUT;                        // a line from Ch1 into Ch2

    // The new protocol must be in Model before the call, as only the old order is passed in.
    Model.protocol = PROTOCOL_DSMX;
    RemapChannelsForProtocol(ProtocolChannelMap[PROTOCOL_VAVI]);

    EXPECT_EQ(dest_of(INP_ELEVATOR), 2);
    EXPECT_EQ(dest_of(INP_THROTTLE), 0);
    EXPECT_EQ(dest_of(INP_RUDDER), 3);
    EXPECT_EQ(dest_of(SRC_FIRST_OUTPUT), 1);   // keeps its source Ch1
    EXPECT_EQ(Model.limits[0].safetysw, INP_HOLD1);
    EXPECT_EQ(Model.limits[2].safetysw, 0);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_COMPLEX);
    EXPECT_EQ(Model.timer[0].src, SRC_FIRST_OUTPUT);
    EXPECT_EQ(Model.trims[0].sw, SRC_FIRST_OUTPUT + 1);
    EXPECT_EQ(Model.trims[1].sw, (SRC_FIRST_OUTPUT + 1) | SRC_INVERT);
    EXPECT_EQ(Model.safety[SRC_FIRST_OUTPUT + 2], SAFE_MAX);
    EXPECT_EQ(Model.safety[SRC_FIRST_OUTPUT], SAFE_NONE);
    EXPECT_TRUE(Model.datalog.source[94 / 8] & (1 << (94 % 8)));
    EXPECT_FALSE(Model.datalog.source[92 / 8] & (1 << (92 % 8)));
    EXPECT_EQ(Model.pagecfg2.elem[0].src, 63);
    // Bars number the channels from 1 and boxes from 63, so Ch3 is 3 here but 65 in a box.
    EXPECT_EQ(Model.pagecfg2.elem[1].src, 3);
}

TEST_F(RemapTest, DsmxToAetrAndNoChange)
{
    // T, A, E, R to A, E, T, R.
    memset(Model.mixers, 0, sizeof(Model.mixers));
    const u8 srcs[] = {INP_THROTTLE, INP_AILERON, INP_ELEVATOR, INP_RUDDER};
    for (unsigned i = 0; i < 4; i++) {
        Model.mixers[i].src = srcs[i];
        Model.mixers[i].dest = (u8)i;
    }
    // The safety switch sits on the throttle's output and must follow it from index 0 to 2.
    Model.limits[0].safetysw = INP_HOLD1;
    Model.protocol = PROTOCOL_FRSKYX;
    RemapChannelsForProtocol(ProtocolChannelMap[PROTOCOL_DSMX]);
    EXPECT_EQ(dest_of(INP_THROTTLE), 2);
    EXPECT_EQ(dest_of(INP_AILERON), 0);
    EXPECT_EQ(dest_of(INP_ELEVATOR), 1);
    EXPECT_EQ(Model.limits[2].safetysw, INP_HOLD1);

    // None of the next three changes, DSM2 to DSMX and PPM to or from another order, may move
    // anything.
    struct Model before = Model;
    Model.protocol = PROTOCOL_DSMX;
    RemapChannelsForProtocol(ProtocolChannelMap[PROTOCOL_DSM2]);
    Model.protocol = PROTOCOL_VAVI;
    RemapChannelsForProtocol(ProtocolChannelMap[PROTOCOL_PPM]);
    Model.protocol = PROTOCOL_PPM;
    RemapChannelsForProtocol(ProtocolChannelMap[PROTOCOL_VAVI]);
    // The protocol field was set by the test itself, so the copy gets the last value before the
    // byte-by-byte comparison.
    before.protocol = PROTOCOL_PPM;
    EXPECT_EQ(memcmp(&before, &Model, sizeof(Model)), 0);
}

} // namespace
