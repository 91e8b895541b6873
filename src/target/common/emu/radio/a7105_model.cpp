// A7105 transceiver model: answers the firmware's register reads, FIFO loads,
// strobes and mode polls as the chip does, and turns a transmit strobe into a
// frame on the air that ends after its air time.
#include "target/common/emu/radio/a7105_model.h"

#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/chip.h"

#include "protocol/spi/a7105.h"

// Mode register bits as the chip reports them.
static const u8 MODE_TRER = 0x01;  // transmitting or receiving
static const u8 MODE_TRSR = 0x02;  // 1: the last direction was transmit
static const u8 MODE_PLLER = 0x04;
static const u8 MODE_XER = 0x08;
static const u8 MODE_CER = 0x10;
static const u8 MODE_CRCF = 0x20;
// Address byte: bit 7 a strobe, bit 6 a read.
static const u8 STROBE = 0x80;
static const u8 READ = 0x40;
static const u8 ADDR_MASK = 0x3F;
// Code register I: FEC and CRC on.
static const u8 CODE_FEC = 0x10;
static const u8 CODE_CRC = 0x08;
// Calibration failure flags, never set: the model calibrates at once.
static const u8 IF_CALIB_FAILED = 0x10;
static const u8 VCO_BANK_FAILED = 0x08;
static const u8 PLL_II_RESET = 0x9E;
static const u8 PLL_III_RESET = 0x4B;
static const u8 PLL_V_RESET = 0x02;
// Register addresses are masked to 6 bits, so this value cannot be mistaken for one.
static const u8 NO_CMD = 0xFF;
// Preamble and ID ahead of the payload; the CRC after it.
static const u32 PREAMBLE_BYTES = 4;
static const u32 ID_BYTES = 4;
static const u32 CRC_BYTES = 2;
static const u32 BASE_RATE = 500000;
static const u32 BASE_FREQ_KHZ = 2400000;
static const u32 CHANNEL_KHZ = 500;

enum { ST_SLEEP = 0, ST_IDLE, ST_STANDBY, ST_PLL, ST_RX, ST_TX };

static void strobe(struct A7105Chip* c, u8 byte, u32 now);
static void write_reg(struct A7105Chip* c, u8 reg, u8 value);
static u8 packet_len(const struct A7105Chip* c);
static u8 power_level(u8 tx_test);

// Clears the whole record, including the ID, both FIFOs and the counters sends and aborts;
// write_reg puts the counters back when the firmware resets the chip.
void A7105MODEL_Reset(struct A7105Chip* c)
{
    memset(c, 0, sizeof(*c));
    c->regs[A7105_10_PLL_II] = PLL_II_RESET;
    c->regs[A7105_11_PLL_III] = PLL_III_RESET;
    c->regs[A7105_13_PLL_V] = PLL_V_RESET;
    c->state = ST_STANDBY;
    c->cmd = NO_CMD;
}

void A7105MODEL_Select(struct A7105Chip* c)
{
    c->cmd = NO_CMD;
    c->id_ptr = 0;
}

// The first byte of a window is a strobe or a register address, and later bytes are data for that
// register. A strobe leaves cmd at NO_CMD, so the byte after it is again read as a strobe or
// address. Updating first lets a transmission whose time is up end normally instead of being
// counted as aborted by the strobe.
void A7105MODEL_Xfer(struct A7105Chip* c, u8 byte, u32 now)
{
    A7105MODEL_Update(c, now);
    if (c->cmd == NO_CMD) {
        if (byte & STROBE) {
            strobe(c, byte, now);
            return;
        }
        c->cmd = byte & ADDR_MASK;
        c->cmd_read = (byte & READ) != 0;
        c->id_ptr = 0;
        return;
    }
    // The address mask lets through values up to 0x3F, while regs ends at 0x32.
    if (c->cmd_read || c->cmd >= A7105MODEL_NUM_REGS)
        return;
    write_reg(c, c->cmd, byte);
}

u8 A7105MODEL_Read3wire(struct A7105Chip* c, u32 now)
{
    // Brings the state up to date, so a mode poll sees the transmission end without waiting for
    // the next tick.
    A7105MODEL_Update(c, now);
    if (c->cmd == NO_CMD || !c->cmd_read || c->cmd >= A7105MODEL_NUM_REGS)
        return 0;
    switch (c->cmd) {
    case A7105_00_MODE: {
        // While transmitting with no CRC error this gives 0x10 + 0x08 + 0x02 + 0x01 = 0x1B, and
        // 0x1A once the air time is over. After a good receive it is 0x18, after a failed one
        // 0x38.
        u8 mode = 0;
        if (c->state != ST_SLEEP)
            mode |= MODE_CER | MODE_XER;
        if (c->state == ST_PLL)
            mode |= MODE_PLLER;
        if (c->trsr)
            mode |= MODE_TRSR;
        if (c->state == ST_RX || c->state == ST_TX)
            mode |= MODE_TRER;
        if (c->crc_error)
            mode |= MODE_CRCF;
        return mode;
    }
    case A7105_02_CALC:
        return 0;
    case A7105_05_FIFO_DATA:
        // The pointer runs on across windows until a read-pointer strobe or a chip reset. Its wrap
        // from 255 to 0 does no harm, since 256 is a multiple of the FIFO size.
        return c->rx_fifo[c->rd_ptr++ % A7105MODEL_FIFO];
    case A7105_06_ID_DATA:
        return c->id[c->id_ptr++ % 4];
    case A7105_22_IF_CALIB_I:
        return c->regs[c->cmd] & ~IF_CALIB_FAILED;
    case A7105_25_VCO_SBCAL_I:
        return c->regs[c->cmd] & ~VCO_BANK_FAILED;
    default:
        return c->regs[c->cmd];
    }
}

// The signed difference keeps the comparison right when the clock wraps: with tx_end 5 and now
// 0xFFFFFFFE it is -7, so the frame is still being sent.
int A7105MODEL_Update(struct A7105Chip* c, u32 now)
{
    if (c->state != ST_TX || (s32)(now - c->tx_end) < 0)
        return 0;
    c->state = ST_STANDBY;
    return 1;
}

int A7105MODEL_Receive(struct A7105Chip* c, const struct AirFrame* f, int crc_ok, u32 now)
{
    A7105MODEL_Update(c, now);
    // A frame for another family or ID leaves the receiver running.
    if (c->state != ST_RX || f->family != AIR_A7105 || f->addr_len != ID_BYTES ||
        memcmp(f->addr, c->id, ID_BYTES) != 0)
        return 0;
    // Heard but not decodable: another length, coding or rate ends the
    // receive with the CRC flag set.
    c->state = ST_STANDBY;
    c->trsr = 0;
    if (!crc_ok || f->len != packet_len(c)) {
        c->crc_error = 1;
        return 0;
    }
    // The length check above also bounds this copy, because packet_len is never more than the 64
    // bytes of the FIFO.
    memcpy(c->rx_fifo, f->data, f->len);
    c->crc_error = 0;
    return 1;
}

void A7105MODEL_Listen(const struct A7105Chip* c, struct AirListen* l)
{
    memset(l, 0, sizeof(*l));
    if (c->state != ST_RX)
        return;
    l->on = 1;
    l->family = AIR_A7105;
    l->freq_khz = A7105MODEL_Freq(c->regs[A7105_0F_PLL_I]);
    memcpy(l->addr, c->id, ID_BYTES);
    l->addr_len = ID_BYTES;
    // Coding and rate act as the seed, so a sender set up differently arrives in
    // A7105MODEL_Receive with crc_ok 0.
    l->crc_seed = A7105MODEL_CrcSeed(c->regs[A7105_1F_CODE_I], c->regs[A7105_0E_DATA_RATE]);
}

u32 A7105MODEL_Freq(u8 ch)
{
    return BASE_FREQ_KHZ + ch * CHANNEL_KHZ;
}

// Adding half a step rounds to the nearest channel: 2450200 kHz gives (50200 + 250) / 500 = 100.
u8 A7105MODEL_Channel(u32 freq_khz)
{
    return (u8)((freq_khz - BASE_FREQ_KHZ + CHANNEL_KHZ / 2) / CHANNEL_KHZ);
}

u32 A7105MODEL_CrcSeed(u8 code_reg, u8 rate_reg)
{
    return (u32)(code_reg & (CODE_FEC | CODE_CRC)) | (u32)rate_reg << 8;
}

// For 21 bytes with CRC, no FEC and rate register 0: (21 + 2) * 8 = 184 bits, plus 64 for preamble
// and ID, at 500000 bit/s is 496 us. FEC turns the 184 into 322, giving 772 us. Fractions round
// up.
u32 A7105MODEL_AirTime(u8 code_reg, u8 rate_reg, int len)
{
    u32 coded = (u32)(len + ((code_reg & CODE_CRC) ? CRC_BYTES : 0)) * 8;
    if (code_reg & CODE_FEC)
        coded = coded * 7 / 4;
    u32 rate = BASE_RATE / (rate_reg + 1u);
    return (u32)((((PREAMBLE_BYTES + ID_BYTES) * 8 + coded) * 1000000ull + rate - 1) / rate);
}

static void strobe(struct A7105Chip* c, u8 byte, u32 now)
{
    // Any state strobe during a transmission cuts it short.
    if (c->state == ST_TX && byte < A7105_RST_WRPTR)
        c->aborts++;
    switch (byte & 0xF0) {
    case A7105_SLEEP:
        c->state = ST_SLEEP;
        break;
    case A7105_IDLE:
        c->state = ST_IDLE;
        break;
    case A7105_STANDBY:
        c->state = ST_STANDBY;
        break;
    case A7105_PLL:
        c->state = ST_PLL;
        break;
    case A7105_RX:
        // Until a good packet comes in, the receive counts as failed.
        c->state = ST_RX;
        c->trsr = 0;
        c->crc_error = 1;
        break;
    case A7105_TX: {
        // The frame is a copy, so later FIFO or register writes don't change it. The FIFO keeps
        // its contents, so another transmit strobe sends the same payload again.
        struct AirFrame* f = &c->tx;
        memset(f, 0, sizeof(*f));
        f->family = AIR_A7105;
        f->freq_khz = A7105MODEL_Freq(c->regs[A7105_0F_PLL_I]);
        memcpy(f->addr, c->id, ID_BYTES);
        f->addr_len = ID_BYTES;
        f->crc_seed = A7105MODEL_CrcSeed(c->regs[A7105_1F_CODE_I], c->regs[A7105_0E_DATA_RATE]);
        f->len = packet_len(c);
        memcpy(f->data, c->tx_fifo, f->len);
        f->power = power_level(c->regs[A7105_28_TX_TEST]);
        c->tx_air_us = A7105MODEL_AirTime(c->regs[A7105_1F_CODE_I], c->regs[A7105_0E_DATA_RATE], f->len);
        c->state = ST_TX;
        c->trsr = 1;
        c->tx_end = now + c->tx_air_us;
        c->sends++;
        break;
    }
    case A7105_RST_WRPTR:
        c->wr_ptr = 0;
        break;
    case A7105_RST_RDPTR:
        c->rd_ptr = 0;
        break;
    default:
        break;
    }
}

static void write_reg(struct A7105Chip* c, u8 reg, u8 value)
{
    switch (reg) {
    case A7105_00_MODE: {
        // Writing any value resets the chip. The counters survive because a7105_sync compares them
        // with the counts it last saw: zeroed, they would look like a new transmission. A frame
        // still being sent counts as cut short.
        u32 sends = c->sends, aborts = c->aborts + (c->state == ST_TX);
        A7105MODEL_Reset(c);
        c->sends = sends;
        c->aborts = aborts;
        return;
    }
    case A7105_05_FIFO_DATA:
        c->tx_fifo[c->wr_ptr++ % A7105MODEL_FIFO] = value;
        return;
    case A7105_06_ID_DATA:
        c->id[c->id_ptr++ % 4] = value;
        return;
    default:
        c->regs[reg] = value;
        return;
    }
}

// FIFO end pointer + 1 bytes go out and come in.
static u8 packet_len(const struct A7105Chip* c)
{
    // The result is 1 to 64; an end pointer of 0x14 means 21 bytes.
    return (u8)((c->regs[A7105_03_FIFOI] & 0x3F) + 1);
}

// The power level 0..7 of the TX test register's amplifier settings.
static u8 power_level(u8 tx_test)
{
    static const u8 levels[] = {0x00, 0x01, 0x02, 0x04, 0x0D, 0x17, 0x1F};
    u8 level = 0;
    // Picks the last table entry not above the setting: 0x10 lies between 0x0D and 0x17 and gives
    // 4. The top entry, index 6, is reported as full power 7.
    for (u8 i = 0; i < sizeof(levels); i++)
        if (tx_test >= levels[i])
            level = i;
    return level == 6 ? 7 : level;
}

// ---- The model on the virtual radio's bus and air ---------------------------

static struct {
    struct A7105Chip chip;
    int station;
    // The counter values a7105_sync has already acted on; a difference from the chip's counters
    // means there is something new to do.
    u32 sends_seen, aborts_seen;
    struct AirListen listening;
} a7105;

static void a7105_heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation a7105_station = {"A7105", AIR_TRANSMITTER, {}, a7105_heard};

// After every change: frames started go on the air, frames cut short come
// off it, and the air hears what the chip now listens for.
static void a7105_sync()
{
    struct A7105Chip* c = &a7105.chip;
    // Cancelling must come before sending: AIR_Cancel removes all of the station's frames, and a
    // transmit strobe during a transmission raises both counters at once.
    if (c->aborts != a7105.aborts_seen) {
        a7105.aborts_seen = c->aborts;
        AIR_Cancel(a7105.station);
    }
    if (c->sends != a7105.sends_seen) {
        a7105.sends_seen = c->sends;
        AIR_Send(a7105.station, &c->tx, c->tx_air_us);
    }
    struct AirListen l;
    A7105MODEL_Listen(c, &l);
    struct AirListen* was = &a7105.listening;
    // An unchanged set-up must not reach AIR_Listen again: it would restart since_ms, and a frame
    // already on the air would be missed. As this runs on every tick, hardly any frame would get
    // through.
    if (l.on == was->on && (!l.on || (l.freq_khz == was->freq_khz && l.addr_len == was->addr_len &&
                                      l.crc_seed == was->crc_seed && !memcmp(l.addr, was->addr, l.addr_len))))
        return;
    *was = l;
    if (l.on)
        AIR_Listen(a7105.station, &l);
    else
        AIR_StopListening(a7105.station);
}

static void a7105_heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    A7105MODEL_Receive(&a7105.chip, f, crc_ok, EMU_NowMs());
    // The chip leaves receive mode after one packet, so the air has to be told that it no longer
    // listens.
    a7105_sync();
}

static void a7105_power_on()
{
    memset(&a7105, 0, sizeof(a7105));
    A7105MODEL_Reset(&a7105.chip);
    // Attaching again returns the number the station already has, so this can run repeatedly.
    // Listening is then switched off to match the zeroed record.
    a7105.station = AIR_Attach(&a7105_station);
    AIR_StopListening(a7105.station);
}

static int a7105_reset_check()
{
    int ok = A7105_ResetChip();
    a7105_sync();
    return ok;
}

static void a7105_select() { A7105MODEL_Select(&a7105.chip); }

static u8 a7105_xfer(u8 byte)
{
    A7105MODEL_Xfer(&a7105.chip, byte, EMU_NowMs());
    // Nothing comes back while a byte is sent; register values are fetched through
    // a7105_read3wire.
    return 0;
}

static u8 a7105_read3wire() { return A7105MODEL_Read3wire(&a7105.chip, EMU_NowMs()); }

static void a7105_deselect()
{
    
    // Strobes sent in the window have only changed the chip record so far; here their effect
    // reaches the air.
    a7105_sync();
}

static void a7105_tick(u32 now)
{
    A7105MODEL_Update(&a7105.chip, now);
    a7105_sync();
}

// In C++ a const object is local to its source file unless declared extern.
extern const struct RadioChip A7105_MODEL = {
    "A7105", A7105, a7105_power_on, a7105_reset_check, a7105_select, a7105_xfer, a7105_read3wire, a7105_deselect, a7105_tick,
};
