// FrSky two-way protocol ("Frsky") on the CC2500 for D-series receivers: eight
// channels in every packet, 47 hop channels computed from the hop index, three
// data packets and one receive window per frame, and the telemetry downlink
// (RSSI, two analog inputs and a sequenced stream of hub sensor frames) into
// the telemetry store. Owns the packet buffer, the link state and its own hub
// decoder state; runs in the protocol timer.
#include <cstring>

#include "hal.h"
#include "mixer.h"
#include "model.h"
#include "protocol/frsky_common.h"
#include "protocol/interface.h"
#include "protocol/spi/cc2500.h"
#include "telemetry.h"

#define FRSKY2WAY_NUM_CHANNELS 8
#define PACKET_MAX 40
#define PACKET_LEN 18
#define NUM_BIND_PACKETS 10
#define NUM_HOPS 47
// Four times NUM_HOPS, so the hop index counter % 47 runs on without a jump when the counter wraps
// from 187 to 0. It is also a multiple of the four steps in a frame, so the receive step keeps
// falling on counters 3, 7, 11 and so on.
#define COUNTER_WRAP 188
#define TELEM_STREAM_AT 8

static const u16 FIRST_DELAY = 100;
// The five calls of a frame add up to 90 + 90 + 75 + 13 + 92 = 360, or four packet slots of 90:
// the receive window takes the place of a fourth packet. A change to one delay has to be balanced
// in another to keep the hop rhythm.
static const u16 PACKET_DELAY = 90;
static const u16 LAST_PACKET_DELAY = 75;
static const u16 RX_SETUP_DELAY = 13;
static const u16 RX_WINDOW_DELAY = 92;
static const u8 BIND_ADDR = 0x03;
// Receiver gain control: wider while binding.
static const u8 AGCCTRL2_BIND = 0x43;
static const u8 AGCCTRL2_DATA = 0x03;
static const u8 FSCAL3_VALUE = 0x89;
static const u8 FREQ0_BASE = 0x27;
static const u8 SEQUENCE_START = 8;
static const u8 SEQUENCE_MASK = 0x1F;
// Channel value: +-100 % is 2250 +- 600.
static const s32 CHANNEL_CENTER = 2250;
static const s32 CHANNEL_SPAN = 600;
static const u8 CRC_GOOD = 0x80;
static const int LRSSI_OFFSET = 70;

enum {
    FRSKY_BIND = 0,
    FRSKY_BIND_DONE = NUM_BIND_PACKETS,
    FRSKY_DATA1,
    FRSKY_DATA2,
    FRSKY_DATA3,
    FRSKY_DATA4,
    FRSKY_DATA5,
};

enum {
    OPT_TELEMETRY = 0,
    OPT_FREQFINE,
    OPT_FREQCOARSE,
    OPT_AD2GAIN,
};
enum { TELEM_ON = 0, TELEM_OFF };
// The entries must keep the order of the OPT_ enum, which indexes Model.proto_opts. The first is a
// list of choices, whose order must match TELEM_ON and TELEM_OFF.
static const char* const frsky_opts[] = {
    _tr_noop("Telemetry"), _tr_noop("On"), _tr_noop("Off"), nullptr,
    _tr_noop("Freq-Fine"), "-127", "127", nullptr,
    _tr_noop("Freq-Coarse"), "-127", "127", nullptr,
    "AD2GAIN", "1", "255", nullptr,
    nullptr,
};

// Recorded receiver packets (the chip's two status bytes included), fed to the
// parser when nothing was received: A1, A2 and RSSI, and a hub stream with
// barometric altitude, fuel and temperature frames. A length byte of 0 ends
// the table.
static const u8 testdata[] = {
    0x11, 0x5A, 0xDF, 0x45, 0x00, 0x4B, 0x0A, 0x00, 0x10, 0x46, 0x00, 0x5E, 0x04, 0x64, 0x00, 0x5E, 0x02, 0x1A, 0x40, 0xAD,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4A, 0x0A, 0x01, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x4C, 0xAD,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x02, 0x05, 0xEC, 0xFF, 0x5E, 0x10, 0x46, 0x00, 0x5E, 0x02, 0x1A, 0x3E, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x03, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x4D, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4C, 0x0A, 0x04, 0x05, 0xEC, 0xFF, 0x5E, 0x04, 0x64, 0x00, 0x5E, 0x10, 0x46, 0x3E, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x05, 0x00, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x4D, 0xAC,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4A, 0x0A, 0x06, 0x10, 0x46, 0x00, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0x3E, 0xAF,
    0x11, 0x5A, 0xDF, 0x47, 0x00, 0x4B, 0x0A, 0x07, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x4D, 0xAD,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4C, 0x0A, 0x00, 0x10, 0x46, 0x00, 0x5E, 0x21, 0x64, 0x00, 0x5E, 0x02, 0x1A, 0x4B, 0xAD,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4A, 0x0A, 0x01, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x3F, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4C, 0x0A, 0x02, 0x05, 0xEC, 0xFF, 0x5E, 0x10, 0x46, 0x00, 0x5E, 0x21, 0x1A, 0x4B, 0xAC,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x03, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x3E, 0xAC,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x04, 0x05, 0xEC, 0xFF, 0x5E, 0x04, 0x64, 0x00, 0x5E, 0x10, 0x46, 0x4A, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4A, 0x0A, 0x05, 0x00, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x41, 0xAE,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x0A, 0x06, 0x10, 0x46, 0x00, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0x4A, 0xAD,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4A, 0x0A, 0x07, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x41, 0xAC,
    0x11, 0x5A, 0xDF, 0x44, 0x00, 0x4B, 0x00, 0x00, 0xFF, 0x5E, 0x02, 0x1A, 0x00, 0x5E, 0x05, 0xEC, 0xFF, 0x5E, 0x49, 0xAE,
    0x00,
};

// Shared by both directions: a received packet overwrites it, so it must be parsed before the next
// data packet is built here.
static u8 packet[PACKET_MAX];
static u32 state;
static u8 counter;
static u32 fixed_id;
static s8 course;
static s8 fine;
// Sequence number of the last telemetry packet that carried stream bytes. Every data packet sends
// it back to the receiver.
static u8 sequence;
// Next recorded packet to replay; it points into testdata.
static const u8* data;
// The stream and hub states live across packets, because a hub frame may start in one packet and
// end in the next.
static struct HubStream stream;
static struct FrskyHub hub;

static void frsky2way_start(int bind);
static void frsky2way_init(int bind);
static u8 get_chan_num(int idx);
static void build_bind_packet();
static void build_data_packet();
static void counter_step();
static void transmit_steps();
static void receive_telemetry();
static void frsky2way_parse_telem(const u8* pkt, int n);
static u16 frsky2way_cb();

const void* FRSKY2WAY_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        frsky2way_start(0);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        frsky2way_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(CC2500_Reset() ? 1 : -1);
    case PROTOCMD_NUMCHAN:
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(FRSKY2WAY_NUM_CHANNELS);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return frsky_opts;
    case PROTOCMD_TELEMETRYSTATE:
        // The option changes just this answer; the frame keeps its receive window either way.
        return PROTO_RESULT(Model.proto_opts[OPT_TELEMETRY] == TELEM_ON ? PROTO_TELEM_ON : PROTO_TELEM_OFF);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(TELEM_FRSKY);
    default:
        return PROTO_RESULT(0);
    }
}

// Everything the callback uses is set up while the timer is stopped. Both kinds of start run
// through FRSKY_BIND_DONE, a bind start after its bind packets and a plain start on its first
// call, so the data link begins in the same way for both.
static void frsky2way_start(int bind)
{
    CLOCK_StopTimer();
    course = (s8)Model.proto_opts[OPT_FREQCOARSE];
    fine = (s8)Model.proto_opts[OPT_FREQFINE];
    fixed_id = FRSKY_GetTxId();
    memset(&stream, 0, sizeof(stream));
    FRSKY_ResetHub(&hub);
    sequence = SEQUENCE_START;
    data = testdata;
    counter = 0;
    frsky2way_init(bind);
    if (bind) {
        PROTOCOL_SetBindState(BIND_UNLIMITED);
        state = FRSKY_BIND;
    } else {
        state = FRSKY_BIND_DONE;
    }
    CLOCK_StartTimer(FIRST_DELAY, frsky2way_cb);
}

// Called once at the start and again when data begins, because the gain control value and the
// address register differ between binding and data.
static void frsky2way_init(int bind)
{
    const u8 regs[][2] = {
        {CC2500_17_MCSM1, 0x0C},          {CC2500_18_MCSM0, 0x18},    {CC2500_06_PKTLEN, 0x19},
        {CC2500_07_PKTCTRL1, 0x04},       {CC2500_08_PKTCTRL0, 0x05}, {CC2500_3E_PATABLE, 0xFF},
        {CC2500_0B_FSCTRL1, 0x08},        {CC2500_0C_FSCTRL0, (u8)fine},
        {CC2500_0D_FREQ2, 0x5C},          {CC2500_0E_FREQ1, 0x76},
        {CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE)},
        {CC2500_10_MDMCFG4, 0xAA},        {CC2500_11_MDMCFG3, 0x39},  {CC2500_12_MDMCFG2, 0x11},
        {CC2500_13_MDMCFG1, 0x23},        {CC2500_14_MDMCFG0, 0x7A},  {CC2500_15_DEVIATN, 0x42},
    };
    CC2500_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(regs); i++)
        CC2500_WriteReg(regs[i][0], regs[i][1]);
    FRSKY_WriteCommonRegs(bind ? AGCCTRL2_BIND : AGCCTRL2_DATA);
    CC2500_SetTxRxMode(TX_EN);
    CC2500_SetPower(Model.tx_power);
    CC2500_Strobe(CC2500_SIDLE);
    // Must follow FRSKY_WriteCommonRegs, which sets the address to 0. The value equals byte 1 of
    // the packets: 0x03 while binding, the low ID byte afterwards.
    CC2500_WriteReg(CC2500_09_ADDR, bind ? BIND_ADDR : (u8)(fixed_id & 0xFF));
    CC2500_WriteReg(CC2500_07_PKTCTRL1, 0x04);
    CC2500_Strobe(CC2500_SIDLE);
    CC2500_WriteReg(CC2500_0A_CHANNR, 0);
    // Replaces the 0xA9 that FRSKY_WriteCommonRegs has just written.
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_VALUE);
    CC2500_Strobe(CC2500_SFRX);
}

// Hop channel of hop index `idx`; indexes above 47 (the end of the last bind
// slice) give 0.
static u8 get_chan_num(int idx)
{
    if (idx > NUM_HOPS)
        return 0;
    // Steps of 30 modulo 235 visit 47 different multiples of 5 before repeating: index 1 gives 30,
    // index 10 gives 300 - 235 = 65. Three indexes are moved up by one, for example index 3 from
    // 90 to 91.
    int ch = (idx * 30) % 235;
    if (idx == 3 || idx == 23 || idx == 47)
        ch++;
    return (u8)ch;
}

static void build_bind_packet()
{
    memset(packet, 0, PACKET_LEN);
    packet[0] = PACKET_LEN - 1;
    packet[1] = 0x03;
    packet[2] = 0x01;
    packet[3] = fixed_id & 0xFF;
    packet[4] = (fixed_id >> 8) & 0xFF;
    // Ten slices of five cover the hop table. The last one starts at index 45 and holds 175, 205,
    // 1, 0, 0: index 47 comes to 0 + 1, and the two beyond it are filler.
    int idx = (state % 10) * 5;
    packet[5] = (u8)idx;
    for (int i = 0; i < 5; i++)
        packet[6 + i] = get_chan_num(idx + i);
    packet[17] = 0x01;
}

static void build_data_packet()
{
    packet[0] = PACKET_LEN - 1;
    packet[1] = fixed_id & 0xFF;
    packet[2] = (fixed_id >> 8) & 0xFF;
    packet[3] = counter;
    packet[4] = sequence;
    packet[5] = 0x01;
    for (int i = 0; i < FRSKY2WAY_NUM_CHANNELS; i++) {
        s32 value = CHANNEL_CENTER;
        if (i < Model.num_channels)
            value = (s32)((s64)Channels[i] * CHANNEL_SPAN / CHAN_MAX_VALUE) + CHANNEL_CENTER;
        // Low bytes in 6-9 and 12-15; the high nibbles of each pair after them.
        int low = i < 4 ? 6 + i : 8 + i;
        // Channels 0-3 put their high nibbles in bytes 10 and 11, channels 4-7 in 16 and 17.
        int high = i < 4 ? 10 + i / 2 : 14 + i / 2;
        packet[low] = value & 0xFF;
        // The even channel of a pair comes first and overwrites the whole shared byte, clearing
        // the last packet's nibbles; the odd one then adds the upper half. With channel 0 at 2850
        // (0xB22) and channel 1 at 2250 (0x8CA), byte 10 becomes 0x0B and then 0x8B.
        if (i & 1)
            packet[high] = (u8)((packet[high] & 0x0F) | (((value >> 8) & 0x0F) << 4));
        else
            packet[high] = (u8)((value >> 8) & 0x0F);
    }
}

static void counter_step()
{
    counter = (counter + 1) % COUNTER_WRAP;
}

// Sends one data packet on the hop channel of the current counter, so the caller steps the counter
// first. The packet carries the same counter, which tells the receiver where in the hop sequence
// it is.
static void transmit_steps()
{
    CC2500_Strobe(CC2500_SIDLE);
    if (fine != (s8)Model.proto_opts[OPT_FREQFINE] || course != (s8)Model.proto_opts[OPT_FREQCOARSE]) {
        fine = (s8)Model.proto_opts[OPT_FREQFINE];
        course = (s8)Model.proto_opts[OPT_FREQCOARSE];
        CC2500_WriteReg(CC2500_0C_FSCTRL0, (u8)fine);
        CC2500_WriteReg(CC2500_0F_FREQ0, (u8)(course + FREQ0_BASE));
    }
    CC2500_WriteReg(CC2500_0A_CHANNR, get_chan_num(counter % NUM_HOPS));
    CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_VALUE);
    // Drops whatever is left in the receive FIFO, so telemetry has to be read out before this
    // call. The chip accepts the flush in idle, which the strobe above provides.
    CC2500_Strobe(CC2500_SFRX);
    build_data_packet();
    CC2500_WriteData(packet, packet[0] + 1);
}

static u16 frsky2way_cb()
{
    switch (state) {
    default:   // FRSKY_BIND .. FRSKY_BIND_DONE - 1
        build_bind_packet();
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, 0);
        CC2500_WriteData(packet, packet[0] + 1);
        state++;
        return PACKET_DELAY;
    case FRSKY_BIND_DONE:
        // Sets the chip up for data and sends the first packet with counter 1. That packet stands
        // for the frame's second one, so the state continues at FRSKY_DATA3.
        state = FRSKY_DATA2;
        PROTOCOL_SetBindState(0);
        frsky2way_init(0);
        counter = 0;
        counter_step();
        transmit_steps();
        state = FRSKY_DATA3;
        return PACKET_DELAY;
    case FRSKY_DATA1:
        counter_step();
        // The received bytes are fetched before the radio turns back to sending, since
        // transmit_steps flushes the FIFO and reuses the packet buffer.
        receive_telemetry();
        CC2500_SetTxRxMode(TX_EN);
        CC2500_SetPower(Model.tx_power);
        transmit_steps();
        state = FRSKY_DATA2;
        return PACKET_DELAY;
    case FRSKY_DATA2:
        counter_step();
        transmit_steps();
        state = FRSKY_DATA3;
        return PACKET_DELAY;
    case FRSKY_DATA3:
        counter_step();
        transmit_steps();
        state = FRSKY_DATA4;
        return LAST_PACKET_DELAY;
    case FRSKY_DATA4:
        // The receive window takes a hop step of its own: the receiver answers on the channel
        // after the third packet's. FRSKY_DATA5 then opens the window without another step.
        counter_step();
        CC2500_SetTxRxMode(RX_EN);
        CC2500_Strobe(CC2500_SIDLE);
        CC2500_WriteReg(CC2500_0A_CHANNR, get_chan_num(counter % NUM_HOPS));
        CC2500_WriteReg(CC2500_23_FSCAL3, FSCAL3_VALUE);
        state = FRSKY_DATA5;
        return RX_SETUP_DELAY;
    case FRSKY_DATA5:
        CC2500_Strobe(CC2500_SRX);
        state = FRSKY_DATA1;
        return RX_WINDOW_DELAY;
    }
}

// The end of a receive window: parse what the chip received; without it,
// and without a chip that answers on the bus, the next recorded packet
// stands in.
static void receive_telemetry()
{
    // The top bit of this register flags a FIFO overflow, which makes the value at least 128, so
    // the length check turns away an overflow along with empty and oversized contents.
    u8 len = CC2500_ReadReg(CC2500_3B_RXBYTES);
    if (len && len < PACKET_MAX) {
        CC2500_ReadData(packet, len);
        frsky2way_parse_telem(packet, len);
        return;
    }
    // With a chip present, a silent window leaves the telemetry values as they were.
    if (PROTOSPI_ChipAnswers(CC2500))
        return;
    if (!data[0])
        data = testdata;
    // A record holds its length byte, that many payload bytes and two status bytes: 0x11 + 3 = 20.
    // The copy gets this transmitter's ID in place of the recorded one, as the parser would
    // otherwise drop it.
    int n = data[0] + 3;
    memcpy(packet, data, n);
    data += n;
    packet[1] = fixed_id & 0xFF;
    packet[2] = (fixed_id >> 8) & 0xFF;
    frsky2way_parse_telem(packet, n);
}

static void frsky2way_parse_telem(const u8* pkt, int n)
{
    // The size must agree with the length byte, which also rules out two packets read together. A
    // payload of at least five bytes makes pkt[3] to pkt[5] valid. The chip reports a good CRC in
    // the top bit of the last status byte.
    if (n < 3 || pkt[0] + 3 != n || pkt[0] <= 4 || !(pkt[n - 1] & CRC_GOOD))
        return;
    if (pkt[1] != (fixed_id & 0xFF) || pkt[2] != ((fixed_id >> 8) & 0xFF))
        return;
    Telemetry.value[TELEM_FRSKY_VOLT1] = pkt[3] * 52 / 10;
    TELEMETRY_SetUpdated(TELEM_FRSKY_VOLT1);
    Telemetry.value[TELEM_FRSKY_VOLT2] = pkt[4] * 132 * (Model.proto_opts[OPT_AD2GAIN] & 0xFF) / 1000;
    TELEMETRY_SetUpdated(TELEM_FRSKY_VOLT2);
    Telemetry.value[TELEM_FRSKY_RSSI] = pkt[5];
    TELEMETRY_SetUpdated(TELEM_FRSKY_RSSI);
    // The low seven bits of the last status byte are the link quality; the byte before it is the
    // signal strength measured here, while pkt[5] is the one the receiver reported.
    Telemetry.value[TELEM_FRSKY_LQI] = pkt[n - 1] & 0x7F;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LQI);
    // The raw strength is signed, in half dB steps: 0x40 gives 32 - 70 = -38, and 0x80 gives -64 -
    // 70 = -134.
    Telemetry.value[TELEM_FRSKY_LRSSI] = (s8)pkt[n - 2] / 2 - LRSSI_OFFSET;
    TELEMETRY_SetUpdated(TELEM_FRSKY_LRSSI);

    // pkt[6] counts the stream bytes, pkt[7] numbers the packet and the bytes start at pkt[8].
    // Limiting the count to pkt[0] - 7, or 10 for a length of 17, keeps the status bytes out of
    // the stream. A packet without stream bytes leaves the sequence alone, but its analog and
    // signal values have already been stored.
    int count = pkt[6];
    if (pkt[0] <= 6 || count == 0 || count > pkt[0] - 7)
        return;
    sequence = (sequence + 1) & SEQUENCE_MASK;
    if (pkt[7] != sequence) {
        // Stream bytes were lost: start over at the next frame start.
        stream.ts_state = TS_IDLE;
        sequence = pkt[7];
    }
    // Frames may straddle packets: in the recorded data 02 1A ends one packet and 00 5E opens the
    // next, which together make temperature 0x001A = 26.
    for (int i = 0; i < count; i++)
        FRSKY_HubByte(&stream, &hub, pkt[TELEM_STREAM_AT + i]);
}
