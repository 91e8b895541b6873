// WK2801, WK2601 and WK2401 protocols on the CYRF6936: one module for the
// three, which differ in channel count, ID rule, bind rule and the WK2601's
// channel modes (a table of differences below). 16-byte packets hop over three
// quiet channels, one packet every 2800 us. Owns the packet buffer and the
// link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "transmitter.h"

#define WK_NUM_HOPS 3
#define WK_SLOTS 8

static const u16 FIRST_DELAY_US = 2800;
static const u16 SEND_US = 1600;
static const u16 HOP_US = 1200;
// The bind dialog lasts 8344 ms: this many packets of 2800 us.
static const u16 BIND_PACKETS = 2980;
static const u32 BIND_DIALOG_MS = 8344;
static const u8 TX_CFG_BASE = 0x28;
// Channel slots: 12 bits, 0x800 at centre, +-0x400 at +-100 %.
static const s32 SLOT_CENTRE = 0x800;
static const s32 SLOT_HALF_RANGE = 0x400;
static const s32 SLOT_MAX = 0xFFF;
static const u8 PACKET_BIND = 0x80;

enum {
    WK2801 = 0,
    WK2601,
    WK2401,
};
// What the three protocols differ in.
static const struct {
    u8 max_channels;
    u8 default_channels;
    u8 code;             // byte 12 of every packet names the model type
    u8 id_odd;           // the ID's bit 0 is set
    u8 fixed_id_bound;   // a fixed ID starts without bind; PROTOCMD_BIND binds
} variants[] = {
    {8, 8, 0x01, 0, 1},
    {7, 6, 0x02, 0, 0},
    {4, 4, 0x04, 1, 0},
};

// WK2601 options.
enum {
    PROTOOPTS_CHANMODE = 0,
    PROTOOPTS_COLINV,
    PROTOOPTS_COLLIMIT,
};
enum {
    CHANMODE_5_1 = 0,
    CHANMODE_HELI,
    CHANMODE_6_1,
};
enum {
    COLINV_NORMAL = 0,
    COLINV_INVERTED,
};
static const char* const wk2601_opts[] = {
    _tr_noop("Chan mode"), "5+1", _tr_noop("Heli"), "6+1", nullptr,
    _tr_noop("COL Inv"), _tr_noop("Normal"), _tr_noop("Inverted"), nullptr,
    _tr_noop("COL Limit"), "-100", "100", nullptr,
    nullptr,
};

static const u8 sop_code[CYRF_SOP_CODE_LEN] = {0x3C, 0x37, 0xCC, 0x91, 0xE2, 0xF8, 0xCC, 0x91};

// Chip set-up, register by register.
static const u8 init_vals[][2] = {
    {CYRF_1D_MODE_OVERRIDE, 0x38}, {CYRF_03_TX_CFG, 0x08},         {CYRF_06_RX_CFG, 0x4A},
    {CYRF_0B_PWR_CTRL, 0x00},      {CYRF_10_FRAMING_CFG, 0xA4},    {CYRF_11_DATA32_THOLD, 0x05},
    {CYRF_12_DATA64_THOLD, 0x0E},  {CYRF_1B_TX_OFFSET_LSB, 0x55},  {CYRF_1C_TX_OFFSET_MSB, 0x05},
    {CYRF_32_AUTO_CAL_TIME, 0x3C}, {CYRF_35_AUTOCAL_OFFSET, 0x14}, {CYRF_39_ANALOG_CTRL, 0x01},
    {CYRF_1E_RX_OVERRIDE, 0x10},   {CYRF_1F_TX_OVERRIDE, 0x00},    {CYRF_01_TX_LENGTH, 0x10},
    {CYRF_27_CLK_OVERRIDE, 0x02},  {CYRF_28_CLK_EN, 0x02},
};

static u8 packet[CYRF_PACKET_LEN];
static u8 radio_ch[WK_NUM_HOPS];
static u8 hop_idx;
static u32 id;
static u16 bind_counter;
static u8 pkt_num;
static u8 sending;

static void wk_start(int bind);
static u16 wk_cb();

static int variant()
{
    int v = Model.protocol - PROTOCOL_WK2801;
    return v >= WK2801 && v <= WK2401 ? v : WK2801;
}

static int binds_at_start()
{
    return !(variants[variant()].fixed_id_bound && Model.fixed_id);
}

const void* WK2x01_Cmds(enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        wk_start(binds_at_start());
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        if (!binds_at_start())
            wk_start(1);
        return PROTO_RESULT(0);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(binds_at_start());
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(variants[variant()].max_channels);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(variants[variant()].default_channels);
    case PROTOCMD_CURRENT_ID:
        return PROTO_RESULT(id);
    case PROTOCMD_GETOPTIONS:
        return variant() == WK2601 ? wk2601_opts : nullptr;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(PROTO_TELEM_UNSUPPORTED);
    default:
        // PROTOCMD_DEINIT and PROTOCMD_RESET: the framework has stopped the
        // timer already, and the chip cannot tell whether it is fitted.
        return PROTO_RESULT(0);
    }
}

static void wk_start(int bind)
{
    CLOCK_StopTimer();
    CYRF_Reset();
    for (unsigned i = 0; i < NUM_ELEMS(init_vals); i++)
        CYRF_WriteRegister(init_vals[i][0], init_vals[i][1]);
    CYRF_SetTxRxMode(TX_EN);
    CYRF_ConfigCRCSeed(0x0000);
    CYRF_ConfigSOPCode(sop_code);
    CYRF_FindBestChannels(radio_ch, WK_NUM_HOPS, 4, 4, 80);
    tfp_printf("Radio Channels:");
    for (int i = 0; i < WK_NUM_HOPS; i++)
        tfp_printf(" %02x", radio_ch[i]);
    tfp_printf("\n");
    if (Model.fixed_id) {
        u32 a = Model.fixed_id;
        id = ((a << 2) & 0xFFC00) | ((a >> 10) & 0x300) | (a & 0xFF);
    } else {
        u8 mfg[CYRF_MFG_ID_LEN];
        CYRF_GetMfgData(mfg);
        id = ((u32)(radio_ch[0] ^ mfg[0] ^ mfg[3]) << 16) | ((u32)(radio_ch[1] ^ mfg[1] ^ mfg[4]) << 8) |
             (u32)(radio_ch[2] ^ mfg[2] ^ mfg[5]);
    }
    if (variants[variant()].id_odd)
        id |= 1;
    hop_idx = 0;
    pkt_num = 0;
    sending = 1;
    CYRF_ConfigRFChannel(radio_ch[0]);
    bind_counter = bind ? BIND_PACKETS : 0;
    if (bind)
        PROTOCOL_SetBindState(BIND_DIALOG_MS);
    CLOCK_StartTimer(FIRST_DELAY_US, wk_cb);
}

static u16 slot(s32 value)
{
    s32 v = (s32)((s64)value * SLOT_HALF_RANGE / CHAN_MAX_VALUE) + SLOT_CENTRE;
    return (u16)(v < 0 ? 0 : v > SLOT_MAX ? SLOT_MAX : v);
}

static s32 channel(int ch)
{
    return ch < Model.num_channels ? Channels[ch] : 0;
}

// The WK2601's six slots by channel mode: "5+1" sends channel 6 as a switch,
// "Heli" channel 6 as the collective within its limit and direction, "6+1"
// six channels and channel 7 as the switch.
static void wk2601_slots(u16* slots)
{
    for (int i = 0; i < 5; i++)
        slots[i] = slot(channel(i));
    switch (Model.proto_opts[PROTOOPTS_CHANMODE]) {
    case CHANMODE_HELI: {
        s32 col = (s32)((s64)channel(5) * Model.proto_opts[PROTOOPTS_COLLIMIT] / 100);
        if (Model.proto_opts[PROTOOPTS_COLINV] == COLINV_INVERTED)
            col = -col;
        slots[5] = slot(col);
        break;
    }
    case CHANMODE_6_1:
        slots[5] = slot(channel(5));
        slots[6] = slot(channel(6) > 0 ? CHAN_MAX_VALUE : -CHAN_MAX_VALUE);
        break;
    default:
        slots[5] = slot(channel(5) > 0 ? CHAN_MAX_VALUE : -CHAN_MAX_VALUE);
        break;
    }
}

// Eight 12-bit slots: low bytes in bytes 0-7, high nibbles two to a byte in
// bytes 8-11; byte 12 the model type with the bind bit and the packet count;
// bytes 13-15 the ID, lowest byte first.
static void build_data_packet()
{
    u16 slots[WK_SLOTS];
    for (int i = 0; i < WK_SLOTS; i++)
        slots[i] = SLOT_CENTRE;
    int n = variants[variant()].max_channels;
    if (variant() == WK2601)
        wk2601_slots(slots);
    else
        for (int i = 0; i < n; i++)
            slots[i] = slot(channel(i));
    for (int i = 0; i < WK_SLOTS; i++) {
        packet[i] = slots[i] & 0xFF;
        u8 nibble = (slots[i] >> 8) & 0x0F;
        if (i & 1)
            packet[8 + i / 2] = (u8)((packet[8 + i / 2] & 0x0F) | (nibble << 4));
        else
            packet[8 + i / 2] = nibble;
    }
    packet[12] = (u8)((variants[variant()].code << 4) | (pkt_num & 0x07));
}

// The ID and the three hops, for a receiver that learns them.
static void build_bind_packet()
{
    for (int i = 0; i < 3; i++) {
        packet[i] = (id >> (8 * i)) & 0xFF;
        packet[3 + i] = radio_ch[i];
    }
    packet[6] = variants[variant()].code;
    for (int i = 7; i < 12; i++)
        packet[i] = 0;
    packet[12] = (u8)(PACKET_BIND | (variants[variant()].code << 4) | (pkt_num & 0x07));
}

// Bind packets take every other slot while the dialog lasts.
static u16 wk_cb()
{
    if (sending) {
        if (bind_counter && !(pkt_num & 1))
            build_bind_packet();
        else
            build_data_packet();
        packet[13] = id & 0xFF;
        packet[14] = (id >> 8) & 0xFF;
        packet[15] = (id >> 16) & 0xFF;
        CYRF_WriteDataPacket(packet);
        pkt_num++;
        if (bind_counter && !--bind_counter)
            PROTOCOL_SetBindState(0);
        sending = 0;
        return SEND_US;
    }
    hop_idx = (u8)((hop_idx + 1) % WK_NUM_HOPS);
    CYRF_ConfigRFChannel(radio_ch[hop_idx]);
    CYRF_WriteRegister(CYRF_03_TX_CFG, (u8)(TX_CFG_BASE | (Model.tx_power & 0x07)));
    sending = 1;
    return HOP_US;
}
