// The shared construction of the nRF24L01 toy protocols: command answers,
// transmitter IDs, scaling, switch flags and the power follow-up. Holds no
// state of its own; every member keeps its link state in its own module.
#include "protocol/nrf24l01_family.h"

#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"
#include "transmitter.h"

#define ID_BYTES 4
#define ZERO_STEPS 4
#define NUM_PIPES 6
#define FIRST_EXTRA_PIPE 2
static const u8 extra_pipe_addr[] = {0xC3, 0xC4, 0xC5, 0xC6};
static const s32 CHAN_SPAN = NRF_CHAN_MAX - NRF_CHAN_MIN;
// These flags clear when 1 is written to them, so this value resets them in one write.
static const u8 STATUS_CLEAR = 0x70;
static const u8 XN297_CONFIG_TX = 0x0E;
// A printed packet line: its head and three characters per byte.
#define PRINT_LINE_LEN 160
#define PRINT_BYTE_LEN 3

const void* NRFFAMILY_Cmds(const struct NrfMember* member, enum ProtoCmds cmd)
{
    switch (cmd) {
    case PROTOCMD_INIT:
        // A plain start binds only for members that set bind_on_init; PROTOCMD_BIND passes 1
        // regardless.
        member->init(member->bind_on_init);
        return PROTO_RESULT(0);
    case PROTOCMD_BIND:
        member->init(1);
        return PROTO_RESULT(0);
    case PROTOCMD_DEINIT:
    case PROTOCMD_RESET:
        CLOCK_StopTimer();
        return PROTO_RESULT(NRF24L01_Reset() ? 1 : -1);
    case PROTOCMD_CHECK_AUTOBIND:
        return PROTO_RESULT(member->autobind);
    case PROTOCMD_NUMCHAN:
        return PROTO_RESULT(member->num_channels);
    case PROTOCMD_DEFAULT_NUMCHAN:
        return PROTO_RESULT(member->default_channels);
    case PROTOCMD_CURRENT_ID:
        // This is the ID set in the model, 0 when there is none, not the one derived from it for
        // the air.
        return PROTO_RESULT(Model.fixed_id);
    case PROTOCMD_GETOPTIONS:
        return member->options;
    case PROTOCMD_TELEMETRYSTATE:
        return PROTO_RESULT(member->telemetry ? member->telemetry() : PROTO_TELEM_UNSUPPORTED);
    case PROTOCMD_TELEMETRYTYPE:
        return PROTO_RESULT(member->telemetry_type);
    default:
        return PROTO_RESULT(0);
    }
}

u32 NRFFAMILY_LfsrId(u32 seed)
{
    u32 state = seed;
    u32 id = Model.fixed_id;
    if (id) {
        for (int i = 0; i < ID_BYTES; i++) {
            // Four steps run even when the high bytes are zero: a fixed ID of 5 feeds 5, 0, 0, 0.
            rand32_r(&state, (u8)id);
            id >>= 8;
        }
    }
    NRFFAMILY_ZeroSteps(&state);
    return state;
}

void NRFFAMILY_ZeroSteps(u32* state)
{
    for (int i = 0; i < ZERO_STEPS; i++)
        rand32_r(state, 0);
}

u32 NRFFAMILY_CrcId()
{
    if (Model.fixed_id) {
        u32 id = Model.fixed_id;
        return Crc(&id, sizeof(id));
    }
    // The unsigned sum may wrap. An ID made here follows changes to either record.
    return Crc(&Model, sizeof(Model)) + Crc(&Transmitter, sizeof(Transmitter));
}

int NRFFAMILY_Switch(int ch)
{
    return Channels[ch] > 0;
}

s32 NRFFAMILY_Limited(int ch)
{
    s32 v = Channels[ch];
    return v < NRF_CHAN_MIN ? NRF_CHAN_MIN : v > NRF_CHAN_MAX ? NRF_CHAN_MAX : v;
}

s32 NRFFAMILY_Scale(s32 value, s32 a, s32 b)
{
    // The product is 32-bit: a span of 65535 fits at +100 % (20000 * 65535 = 1310700000) but
    // leaves limited room beyond. The division truncates towards zero. For 1000 .. 2000, a value
    // of 5000 gives 15000 * 1000 / 20000 + 1000 = 1750.
    return (value - NRF_CHAN_MIN) * (b - a) / CHAN_SPAN + a;
}

s32 NRFFAMILY_ScaleWithin(s32 value, s32 a, s32 b, s32 lo, s32 hi)
{
    // lo must be the smaller limit even when a > b. Over 0 .. 255 a value of 12000 scales to 280
    // and is held at 255; a bare cast to a byte would give 24.
    s32 v = NRFFAMILY_Scale(value, a, b);
    return v < lo ? lo : v > hi ? hi : v;
}

u8 NRFFAMILY_ScaleByte(s32 value, s32 a, s32 b)
{
    return (u8)NRFFAMILY_ScaleWithin(value, a, b, 0, 255);
}

u8 NRFFAMILY_ToByte(int ch)
{
    s32 v = Channels[ch];
    if (v < NRF_CHAN_MIN)
        return 0;
    if (v > NRF_CHAN_MAX)
        return 255;
    // The quotient runs from -255 to 255; adding 256 makes it 1 .. 511 before halving, so -10000,
    // 0 and 10000 give 0, 128 and 255.
    return (u8)((v * 255 / NRF_CHAN_MAX + 256) >> 1);
}

void NRFFAMILY_BindThenData(u8* phase, u16* counter, void (*send)(int bind))
{
    switch (*phase) {
    case NRF_PHASE_START:
        *phase = NRF_PHASE_BIND;
        break;
    case NRF_PHASE_BIND:
        if (*counter) {
            send(1);
            (*counter)--;
        } else {
            *phase = NRF_PHASE_DATA;
            // This call sends nothing; the first data packet goes out on the next one.
            PROTOCOL_SetBindState(0);
        }
        break;
    default:
        send(0);
        break;
    }
}

void NRFFAMILY_SendXn297(u8 channel, const u8* packet, int len, u8* tx_power)
{
    XN297_Configure(XN297_CONFIG_TX);
    NRF24L01_WriteReg(NRF24L01_05_RF_CH, channel);
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    // A packet left in the FIFO would otherwise go out ahead of this one.
    NRF24L01_FlushTx();
    XN297_WritePayload(packet, len);
    NRFFAMILY_FollowPower(tx_power);
}

void NRFFAMILY_FollowPower(u8* tx_power)
{
    // The caller's copy must hold the power last written to the chip, or a change is missed.
    if (*tx_power != Model.tx_power) {
        NRF24L01_SetPower(Model.tx_power);
        *tx_power = Model.tx_power;
    }
}

void NRFFAMILY_SetPayloadWidths(u8 width)
{
    for (int pipe = 0; pipe < NUM_PIPES; pipe++)
        NRF24L01_WriteReg((u8)(NRF24L01_11_RX_PW_P0 + pipe), width);
}

void NRFFAMILY_SetPipeAddresses()
{
    // Pipes 2 to 5 have one address byte of their own and share the rest with pipe 1, so a
    // single-byte write is enough.
    for (unsigned i = 0; i < NUM_ELEMS(extra_pipe_addr); i++)
        NRF24L01_WriteReg((u8)(NRF24L01_0A_RX_ADDR_P0 + FIRST_EXTRA_PIPE + i), extra_pipe_addr[i]);
}

void NRFFAMILY_PrintPacket(const char* head, const u8* packet, int first, int len)
{
    char line[PRINT_LINE_LEN];
    // strlcpy returns the full length of head even when it cuts it, so head may have at most 158
    // characters.
    int n = (int)strlcpy(line, head, sizeof(line));
    static const char hex[] = "0123456789abcdef";
    // Bytes that don't fit are dropped. The loop leaves n at 158 at most, which keeps room for the
    // line feed and the terminator.
    for (int i = first; i < len && n + PRINT_BYTE_LEN < (int)sizeof(line) - 1; i++) {
        line[n++] = ' ';
        line[n++] = hex[packet[i] >> 4];
        line[n++] = hex[packet[i] & 0x0F];
    }
    line[n] = '\n';
    line[n + 1] = '\0';
    tfp_printf("%s", line);
}

u8 NRFFAMILY_Sum(const u8* packet, int first, int last)
{
    u8 sum = 0;
    // Here last is included, so a checksum in byte len - 1 covers 0 .. len - 2.
    for (int i = first; i <= last; i++)
        sum = (u8)(sum + packet[i]);
    return sum;
}
