// nRF24L01 transceiver model: answers every command as the chip does, with
// the status byte first; a payload in the transmit FIFO goes out while the
// chip is a powered-up transmitter, and frames addressed to an enabled pipe
// come into the receive FIFO while it is a powered-up receiver.
#include "target/common/emu/radio/nrf24l01_model.h"

#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/chip.h"

#include "protocol/spi/nrf24l01.h"

// The low five bits of a register command are the register number. 0x27, for example, is a write
// (0x20) of register 7, and 0x07 a read of it.
static const u8 CMD_R_REGISTER = 0x00;
static const u8 CMD_W_REGISTER = 0x20;
static const u8 REG_MASK = 0x1F;
static const u8 CMD_W_ACK_PAYLOAD_LAST = 0xAD;
// Bits 6..4 of STATUS, the flags that stay set until the firmware writes a one to them.
static const u8 STATUS_IRQS = 0x70;
static const u8 STATUS_TX_FULL = 0x01;
static const u8 RX_P_NO_EMPTY = 0x07;
static const u8 CONFIG_PRIM_RX = 0x01;
static const u8 CONFIG_PWR_UP = 0x02;
static const u8 CONFIG_CRCO = 0x04;
static const u8 CONFIG_EN_CRC = 0x08;
static const u8 FEATURE_EN_DPL = 0x04;
static const u8 FEATURE_EN_DYN_ACK = 0x01;
static const u8 FEATURE_EN_ACK_PAY = 0x02;
static const u8 FIFO_RX_EMPTY = 0x01;
static const u8 FIFO_RX_FULL = 0x02;
static const u8 FIFO_TX_EMPTY = 0x10;
static const u8 FIFO_TX_FULL = 0x20;
static const u8 FIFO_TX_REUSE = 0x40;
static const u8 RF_DR_LOW = 0x20;
static const u8 RF_DR_HIGH = 0x08;
// Retransmit delay steps of 250 us.
static const u32 ARD_STEP_US = 250;
static const u8 ADDR_BYTES = 5;
static const u32 BASE_FREQ_KHZ = 2400000;
static const u32 CHANNEL_KHZ = 1000;

// Values of `busy`. SENDING and AWAITING_ACK both end at `busy_until`. An idle chip has no
// deadline, so `busy_until` means nothing then.
enum { IDLE = 0, SENDING, AWAITING_ACK };

// Indexed by register number. CONFIG starts as 0x08, CRC on but powered down, so a fresh chip
// neither sends nor receives until PWR_UP is written. The entries for 0x0A, 0x0B and 0x10 are
// placeholders, because addr_reg() diverts those registers to the five-byte arrays.
static const u8 reset_regs[NRFMODEL_NUM_REGS] = {
    0x08, 0x3F, 0x03, 0x03, 0x03, 0x02, 0x0F, 0x0E, 0x00, 0x00, 0xE7, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xE7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

static u8 status(const struct NrfChip* c);
static u8 read_byte(struct NrfChip* c, u8 reg, int k);
static void write_byte(struct NrfChip* c, u8 reg, int k, u8 v);
static u8* addr_reg(struct NrfChip* c, u8 reg);
static int addr_len(const struct NrfChip* c);
static int crc_len(const struct NrfChip* c);
static int enhanced(const struct NrfChip* c);
static int pipe_for(const struct NrfChip* c, const u8* addr, int len);
static void start(struct NrfChip* c, u32 now);
static int wants_ack(const struct NrfChip* c);
static void pop_tx(struct NrfChip* c);

// Also returns `sends` to 0, so a caller that compares it with a remembered count must reset that
// count too, as nrf_power_on() does.
void NRFMODEL_Reset(struct NrfChip* c)
{
    memset(c, 0, sizeof(*c));
    memcpy(c->regs, reset_regs, sizeof(reset_regs));
    memset(c->addr_p0, 0xE7, ADDR_BYTES);
    memset(c->addr_p1, 0xC2, ADDR_BYTES);
    memset(c->tx_addr, 0xE7, ADDR_BYTES);
}

// Opens a transaction. With `in_window` at 0 the next byte transferred is taken as a command,
// whatever came before.
void NRFMODEL_Select(struct NrfChip* c)
{
    c->in_window = 0;
    c->index = 0;
}

// One byte each way. The first byte of a window is the command and gets the status back; later
// bytes are data, counted by `index`. Payload commands only collect or show data here and take
// effect in NRFMODEL_Deselect().
u8 NRFMODEL_Xfer(struct NrfChip* c, u8 byte, u32 now)
{
    // Events that fell due since the last call must happen first, so that the status returned
    // below already shows them.
    NRFMODEL_Update(c, now);
    if (!c->in_window) {
        // Taken before the command acts: a FLUSH_RX still reports the pipe of the packet it is
        // about to drop.
        u8 s = status(c);
        c->in_window = 1;
        c->cmd = byte;
        c->index = 0;
        // Leaves `pending.len` at 0, so a payload command with no data bytes queues nothing on
        // deselect.
        memset(&c->pending, 0, sizeof(c->pending));
        // These commands carry no data and so act at once on the command byte.
        switch (byte) {
        case NRF24L01_E1_FLUSH_TX:
            c->tx_count = 0;
            c->reuse = 0;
            break;
        case NRF24L01_E2_FLUSH_RX:
            c->rx_count = 0;
            break;
        case NRF24L01_E3_REUSE_TX_PL:
            c->reuse = 1;
            break;
        default:
            break;
        }
        return s;
    }
    const u8 cmd = c->cmd;
    const int k = c->index++;
    // Register reads are 0x00..0x1F and register writes 0x20..0x3F, so two comparisons in this
    // order sort them out before the single-byte commands.
    if (cmd < CMD_W_REGISTER)
        return read_byte(c, cmd & REG_MASK, k);
    if (cmd < CMD_W_REGISTER + 0x20) {
        write_byte(c, cmd & REG_MASK, k, byte);
        return 0;
    }
    switch (cmd) {
    case NRF24L01_61_RX_PAYLOAD:
        // The packet stays at the FIFO's head while it is read, and bytes past its length read as
        // 0.
        return c->rx_count && k < c->rx[0].len ? c->rx[0].data[k] : 0;
    case NRF24L01_60_R_RX_PL_WID:
        return c->rx_count ? c->rx[0].len : 0;
    case NRF24L01_A0_TX_PAYLOAD:
    case NRF24L01_B0_TX_PYLD_NOACK:
        // Bytes past the 32nd are dropped: a write of 40 leaves the first 32 and a length of 32.
        if (k < NRFMODEL_PAYLOAD) {
            c->pending.data[k] = byte;
            c->pending.len = (u8)(k + 1);
        }
        return 0;
    default:
        return 0;
    }
}

// Ends the transaction and commits it: a payload that was read leaves the receive FIFO, and one
// that was written enters the transmit FIFO.
void NRFMODEL_Deselect(struct NrfChip* c, u32 now)
{
    // A window in which no byte was sent has no command to commit; `cmd` would still be that of an
    // earlier one.
    if (!c->in_window)
        return;
    c->in_window = 0;
    const u8 cmd = c->cmd;
    // Reading even one byte uses up the whole packet, while the command byte alone (`index` 0)
    // leaves it in place.
    if (cmd == NRF24L01_61_RX_PAYLOAD && c->index && c->rx_count) {
        memmove(&c->rx[0], &c->rx[1], sizeof(c->rx[0]) * (NRFMODEL_LEVELS - 1));
        c->rx_count--;
    } else if ((cmd == NRF24L01_A0_TX_PAYLOAD || cmd == NRF24L01_B0_TX_PYLD_NOACK) && c->pending.len &&
               c->tx_count < NRFMODEL_LEVELS) {
        // The no-acknowledge command counts only with EN_DYN_ACK set in FEATURE. Without it the
        // payload is sent like an ordinary one.
        c->pending.noack = cmd == NRF24L01_B0_TX_PYLD_NOACK && (c->regs[NRF24L01_1D_FEATURE] & FEATURE_EN_DYN_ACK);
        // With three payloads waiting this is not reached, and the new one is lost.
        c->tx[c->tx_count++] = c->pending;
        // A fresh payload ends the reuse of the old one, which pop_tx() may then remove.
        c->reuse = 0;
    }
    // Tried after any command, since a register write may have powered the chip up, turned it into
    // a transmitter or cleared MAX_RT. start() checks all the conditions itself.
    start(c, now);
}

// Works through the events that are due one at a time, each at its own time and not at `now`. A
// late call therefore gives the same timing as a punctual one.
void NRFMODEL_Update(struct NrfChip* c, u32 now)
{
    for (;;) {
        // The signed difference keeps the comparison right when the 32-bit clock wraps, as long as
        // the two times are less than 2^31 apart.
        if (c->busy == IDLE || (s32)(now - c->busy_until) < 0)
            return;
        const u32 t = c->busy_until;
        if (c->busy == SENDING) {
            // Decided when the frame ends, from the payload at the FIFO's head. If that FIFO was
            // flushed meanwhile, no acknowledgement is awaited.
            if (wants_ack(c)) {
                // The upper four bits give the wait in steps, counted from one: 0x1A has a delay
                // field of 1, so the chip waits 2 * 250 = 500 us.
                u8 ard = c->regs[NRF24L01_04_SETUP_RETR] >> 4;
                c->busy = AWAITING_ACK;
                c->busy_until = t + (ard + 1u) * ARD_STEP_US;
                continue;
            }
            c->regs[NRF24L01_07_STATUS] |= 1 << NRF24L01_07_TX_DS;
            c->busy = IDLE;
            pop_tx(c);
            // The next payload starts where this frame ended, so queued packets follow each other
            // without a gap from the caller's tick.
            start(c, t);
            continue;
        }
        // No acknowledgement came: send again, or give up with MAX_RT; the
        // packet then stays in the FIFO until MAX_RT is cleared.
        const u8 arc = c->regs[NRF24L01_04_SETUP_RETR] & 0x0F;
        // The upper half counts packets given up, the lower half repeats. Each update below keeps
        // the other half.
        const u8 observe = c->regs[NRF24L01_08_OBSERVE_TX];
        c->busy = IDLE;
        // `arc` counts repeats, not sends: with 3 a packet goes out four times in all, and with 0
        // the chip gives up after the first wait.
        if (c->retries >= arc) {
            c->regs[NRF24L01_07_STATUS] |= 1 << NRF24L01_07_MAX_RT;
            c->regs[NRF24L01_08_OBSERVE_TX] = (u8)(((((observe >> 4) + 1) & 0x0F) << 4) | (observe & 0x0F));
            // Once the firmware clears MAX_RT, the same payload gets its full number of repeats
            // again.
            c->retries = 0;
            return;
        }
        c->retries++;
        c->regs[NRF24L01_08_OBSERVE_TX] = (u8)((observe & 0xF0) | (((observe & 0x0F) + 1) & 0x0F));
        // A repeat uses the stored `frame` and its air time, so register changes made since the
        // first send do not touch it, and `pid` stays the same.
        c->busy = SENDING;
        c->busy_until = t + c->frame_air_us;
        c->sends++;
    }
}

// Takes a frame in one of two roles. A transmitter awaiting an acknowledgement completes its
// packet, and an idle receiver files the frame in its FIFO. Anything else returns 0 and changes
// nothing beyond the events already due.
int NRFMODEL_Receive(struct NrfChip* c, const struct AirFrame* f, int crc_ok, u32 now)
{
    // If the wait for an acknowledgement ran out before this frame came, the chip has already
    // moved on and must not accept it.
    NRFMODEL_Update(c, now);
    if (f->family != AIR_NRF24L01 || !crc_ok)
        return 0;
    const u8 config = c->regs[NRF24L01_00_CONFIG];
    if (!(config & CONFIG_PWR_UP))
        return 0;
    if (c->busy == AWAITING_ACK) {
        // The acknowledgement: an enhanced frame back from the transmit address.
        if (f->addr_len != addr_len(c) || memcmp(f->addr, c->tx_addr, f->addr_len) != 0)
            return 0;
        c->busy = IDLE;
        c->regs[NRF24L01_07_STATUS] |= 1 << NRF24L01_07_TX_DS;
        // An acknowledgement payload comes in on pipe 0, with dynamic widths.
        const u8 feature = c->regs[NRF24L01_1D_FEATURE];
        // Without both features, or with the receive FIFO full, the payload is dropped. The
        // acknowledgement itself still counts, and TX_DS is set all the same.
        if (f->len && f->len <= NRFMODEL_PAYLOAD && (feature & FEATURE_EN_ACK_PAY) && (feature & FEATURE_EN_DPL) &&
            c->rx_count < NRFMODEL_LEVELS) {
            struct NrfChipEntry* e = &c->rx[c->rx_count++];
            memset(e, 0, sizeof(*e));
            e->len = f->len;
            memcpy(e->data, f->data, f->len);
            c->regs[NRF24L01_07_STATUS] |= 1 << NRF24L01_07_RX_DR;
        }
        pop_tx(c);
        start(c, now);
        return 1;
    }
    // A chip that is busy with a frame of its own hears nothing, and an address of another width
    // cannot match.
    if (!(config & CONFIG_PRIM_RX) || c->busy != IDLE || f->addr_len != addr_len(c))
        return 0;
    int pipe = pipe_for(c, f->addr, f->addr_len);
    if (pipe < 0)
        return 0;
    int len;
    // Dynamic length needs both the chip-wide feature and the pipe's own bit. Otherwise the pipe's
    // programmed width rules.
    const int dynamic = (c->regs[NRF24L01_1D_FEATURE] & FEATURE_EN_DPL) && (c->regs[NRF24L01_1C_DYNPD] & (1 << pipe));
    if (dynamic) {
        len = f->len;
    } else {
        // The six-bit field can hold up to 63, so the result is checked against the 32-byte
        // payload below. A width of 0 means the pipe takes nothing.
        len = c->regs[NRF24L01_11_RX_PW_P0 + pipe] & 0x3F;
        // With a CRC a frame of another length fails it; without one the
        // chip reads its fixed width whatever came.
        if (len == 0 || (crc_len(c) && len != f->len))
            return 0;
    }
    // A full FIFO loses the new frame and keeps the three old ones; RX_DR is not raised for it.
    if (len > NRFMODEL_PAYLOAD || c->rx_count >= NRFMODEL_LEVELS)
        return 0;
    struct NrfChipEntry* e = &c->rx[c->rx_count++];
    memset(e, 0, sizeof(*e));
    e->len = (u8)len;
    e->pipe = (u8)pipe;
    // Never reads past what was sent. A pipe 16 bytes wide that gets 10 has six zeros at the end,
    // from the memset.
    memcpy(e->data, f->data, len < f->len ? len : f->len);
    c->regs[NRF24L01_07_STATUS] |= 1 << NRF24L01_07_RX_DR;
    return 1;
}

// A powered-up receiver listens on pipe 0's address (the firmware's
// protocols receive on pipe 0 only); a transmitter waiting for an
// acknowledgement listens on its transmit address.
void NRFMODEL_Listen(const struct NrfChip* c, struct AirListen* l)
{
    // Leaves `on` at 0 for the early return of a chip that is not receiving.
    memset(l, 0, sizeof(*l));
    const u8 config = c->regs[NRF24L01_00_CONFIG];
    const u8* addr;
    // Must be tested first, because a transmitter waiting for its acknowledgement has PRIM_RX
    // clear and would fail the next test.
    if (c->busy == AWAITING_ACK)
        addr = c->tx_addr;
    else if ((config & CONFIG_PWR_UP) && (config & CONFIG_PRIM_RX) && c->busy == IDLE)
        addr = c->addr_p0;
    else
        return;
    l->on = 1;
    l->family = AIR_NRF24L01;
    l->freq_khz = NRFMODEL_Freq(c->regs[NRF24L01_05_RF_CH]);
    l->addr_len = (u8)addr_len(c);
    memcpy(l->addr, addr, l->addr_len);
    // An acknowledgement always has the control field, even where the transmitter's own settings
    // would give plain framing.
    l->crc_seed = NRFMODEL_CrcSeed(crc_len(c), c->busy == AWAITING_ACK || enhanced(c),
                                   NRFMODEL_Rate(c->regs[NRF24L01_06_RF_SETUP]));
}

// The low-rate bit wins over the high-rate bit: 0x26 gives 250 kbit/s, 0x0E 2 Mbit/s and 0x06 1
// Mbit/s.
u32 NRFMODEL_Rate(u8 rf)
{
    if (rf & RF_DR_LOW)
        return 250000;
    return rf & RF_DR_HIGH ? 2000000 : 1000000;
}

// In kHz: channel 76 gives 2476000.
u32 NRFMODEL_Freq(u8 ch)
{
    return BASE_FREQ_KHZ + ch * CHANNEL_KHZ;
}

// Packs the settings both ends must share into one number, so that they can be compared at once. 1
// Mbit/s with control field and two CRC bytes gives 1000 << 8 | 0x10 | 2 = 0x3E812.
u32 NRFMODEL_CrcSeed(int crc, int pcf, u32 rate)
{
    return (rate / 1000) << 8 | (pcf ? 0x10 : 0) | (u32)(crc & 3);
}


// Rounded up to whole microseconds. Five address bytes, control field, 32 data bytes and two CRC
// bytes make 8 + 40 + 9 + 256 + 16 = 329 bits: 329 us at 1 Mbit/s, 165 us at 2 Mbit/s.
u32 NRFMODEL_AirTime(u32 rate, int alen, int pcf, int len, int crc)
{
    u32 bits = (u32)(8 + alen * 8 + (pcf ? 9 : 0) + len * 8 + crc * 8);
    return (u32)((bits * 1000000ull + rate - 1) / rate);
}

// RX_DR, TX_DS, MAX_RT; the pipe of the packet at the receive FIFO's head, 7
// when it is empty; TX_FULL.
static u8 status(const struct NrfChip* c)
{
    // Only the flags come from the stored register; the rest follows from the FIFOs. A packet from
    // pipe 1 with RX_DR set reads 0x42, and an idle chip with nothing received 0x0E.
    u8 s = c->regs[NRF24L01_07_STATUS] & STATUS_IRQS;
    s |= (u8)((c->rx_count ? c->rx[0].pipe : RX_P_NO_EMPTY) << 1);
    if (c->tx_count >= NRFMODEL_LEVELS)
        s |= STATUS_TX_FULL;
    return s;
}

// Byte `k` of a register read. Address registers give their five bytes in turn and then zeros; the
// others repeat the same byte for as long as they are clocked.
static u8 read_byte(struct NrfChip* c, u8 reg, int k)
{
    u8* a = addr_reg(c, reg);
    if (a)
        return k < ADDR_BYTES ? a[k] : 0;
    switch (reg) {
    case NRF24L01_07_STATUS:
        return status(c);
    // Worked out from the FIFO counts on each read, so the stored copy never needs updating.
    case NRF24L01_17_FIFO_STATUS: {
        u8 v = 0;
        if (!c->rx_count)
            v |= FIFO_RX_EMPTY;
        if (c->rx_count >= NRFMODEL_LEVELS)
            v |= FIFO_RX_FULL;
        if (!c->tx_count)
            v |= FIFO_TX_EMPTY;
        if (c->tx_count >= NRFMODEL_LEVELS)
            v |= FIFO_TX_FULL;
        if (c->reuse)
            v |= FIFO_TX_REUSE;
        return v;
    }
    default:
        return reg < NRFMODEL_NUM_REGS ? c->regs[reg] : 0;
    }
}

// Byte `k` of a register write. Address registers take up to five bytes, in the order they arrive.
static void write_byte(struct NrfChip* c, u8 reg, int k, u8 v)
{
    u8* a = addr_reg(c, reg);
    if (a) {
        if (k < ADDR_BYTES)
            a[k] = v;
        return;
    }
    // The other registers are one byte wide, so bytes after the first are ignored.
    if (k != 0 || reg >= NRFMODEL_NUM_REGS)
        return;
    switch (reg) {
    case NRF24L01_07_STATUS:
        // Writing a one clears a flag and writing a zero keeps it: with 0x30 set, a write of 0x10
        // leaves 0x20.
        c->regs[reg] &= (u8)~(v & STATUS_IRQS);
        return;
    // These only report the chip's state, so writes have no effect.
    case NRF24L01_08_OBSERVE_TX:
    case NRF24L01_09_CD:
    case NRF24L01_17_FIFO_STATUS:
        return;
    case NRF24L01_05_RF_CH:
        c->regs[reg] = v & 0x7F;
        return;
    default:
        c->regs[reg] = v;
        return;
    }
}

// Storage of the three registers that hold a full address, or null for those kept in `regs`. Pipes
// 2..5 are among the latter, having one byte each.
static u8* addr_reg(struct NrfChip* c, u8 reg)
{
    switch (reg) {
    case NRF24L01_0A_RX_ADDR_P0:
        return c->addr_p0;
    case NRF24L01_0B_RX_ADDR_P1:
        return c->addr_p1;
    case NRF24L01_10_TX_ADDR:
        return c->tx_addr;
    default:
        return nullptr;
    }
}

// SETUP_AW 1..3 gives 3..5 bytes; 0 is illegal and taken as 3.
static int addr_len(const struct NrfChip* c)
{
    u8 aw = c->regs[NRF24L01_03_SETUP_AW] & 0x03;
    return aw ? aw + 2 : 3;
}

// Auto-acknowledgement forces the CRC on.
static int crc_len(const struct NrfChip* c)
{
    const u8 config = c->regs[NRF24L01_00_CONFIG];
    // The first test needs both settings off. EN_AA resets to 0x3F, so clearing EN_CRC alone
    // leaves the CRC on.
    if (!(config & CONFIG_EN_CRC) && !c->regs[NRF24L01_01_EN_AA])
        return 0;
    return config & CONFIG_CRCO ? 2 : 1;
}

// Enhanced framing (with the packet control field) whenever any pipe has
// auto-acknowledgement or dynamic payloads are on; plain otherwise.
static int enhanced(const struct NrfChip* c)
{
    return c->regs[NRF24L01_01_EN_AA] != 0 || (c->regs[NRF24L01_1D_FEATURE] & FEATURE_EN_DPL);
}

// Pipes 2..5 share bytes 1.. of pipe 1's address.
static int pipe_for(const struct NrfChip* c, const u8* addr, int len)
{
    const u8 enabled = c->regs[NRF24L01_02_EN_RXADDR];
    // Pipe 0 has a whole address of its own and is tried first. If two pipes match, the lower
    // number takes the frame.
    if ((enabled & 1) && memcmp(addr, c->addr_p0, len) == 0)
        return 0;
    for (int p = 1; p < 6; p++) {
        if (!(enabled & (1 << p)))
            continue;
        // The pipe address registers are consecutive, so pipe 2 has its first byte in 0x0C.
        u8 first = p == 1 ? c->addr_p1[0] : c->regs[NRF24L01_0A_RX_ADDR_P0 + p];
        if (addr[0] == first && memcmp(addr + 1, c->addr_p1 + 1, len - 1) == 0)
            return p;
    }
    return -1;
}

// Pipe 0's auto-acknowledge bit decides, as the acknowledgement is received on that pipe.
static int wants_ack(const struct NrfChip* c)
{
    return (c->regs[NRF24L01_01_EN_AA] & 1) && c->tx_count && !c->tx[0].noack;
}

// Finishes the payload at the head. With `reuse` set it stays there, and the start() that follows
// sends it again, until a flush or a new payload ends the repetition.
static void pop_tx(struct NrfChip* c)
{
    c->retries = 0;
    if (c->reuse || !c->tx_count)
        return;
    memmove(&c->tx[0], &c->tx[1], sizeof(c->tx[0]) * (NRFMODEL_LEVELS - 1));
    c->tx_count--;
}

// A powered-up transmitter with a payload waiting sends it; MAX_RT holds the
// FIFO until it is cleared.
static void start(struct NrfChip* c, u32 now)
{
    const u8 config = c->regs[NRF24L01_00_CONFIG];
    // With all conditions tested here, callers may call this after any change; it does nothing
    // unless a new frame can go out.
    if (c->busy != IDLE || !c->tx_count || !(config & CONFIG_PWR_UP) || (config & CONFIG_PRIM_RX) ||
        (c->regs[NRF24L01_07_STATUS] & (1 << NRF24L01_07_MAX_RT)))
        return;
    const struct NrfChipEntry* e = &c->tx[0];
    struct AirFrame* f = &c->frame;
    const u32 rate = NRFMODEL_Rate(c->regs[NRF24L01_06_RF_SETUP]);
    const int pcf = enhanced(c);
    memset(f, 0, sizeof(*f));
    f->family = AIR_NRF24L01;
    f->freq_khz = NRFMODEL_Freq(c->regs[NRF24L01_05_RF_CH]);
    f->addr_len = (u8)addr_len(c);
    memcpy(f->addr, c->tx_addr, f->addr_len);
    f->crc_seed = NRFMODEL_CrcSeed(crc_len(c), pcf, rate);
    f->len = e->len;
    memcpy(f->data, e->data, e->len);
    // The two power bits 0..3 become 1, 3, 5 and 7: a setup of 0x0F gives 7.
    f->power = (u8)(((c->regs[NRF24L01_06_RF_SETUP] >> 1) & 3) * 2 + 1);
    // Advanced for a newly started frame only; repeats in NRFMODEL_Update() bypass this line.
    if (pcf)
        c->pid = (u8)((c->pid + 1) & 3);
    c->frame_air_us = NRFMODEL_AirTime(rate, f->addr_len, pcf, f->len, crc_len(c));
    c->busy = SENDING;
    c->busy_until = now + c->frame_air_us;
    c->sends++;
}

// ---- The model on the virtual radio's bus and air ---------------------------

static struct {
    struct NrfChip chip;
    int station;
    u32 sends_seen, aborts_seen;
    // What the air was last told, so that nrf_sync() reports changes only.
    struct AirListen listening;
} nrf;

static void nrf_heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation nrf_station = {"nRF24L01", AIR_TRANSMITTER, {}, nrf_heard};

// After every change: frames started go on the air, frames cut short come
// off it, and the air hears what the chip now listens for.
static void nrf_sync()
{
    struct NrfChip* c = &nrf.chip;
    // `sends` goes up with each frame started, so a difference shows that `frame` holds one the
    // air has not had yet.
    if (c->sends != nrf.sends_seen) {
        nrf.sends_seen = c->sends;
        AIR_Send(nrf.station, &c->frame, c->frame_air_us);
    }
    struct AirListen l;
    NRFMODEL_Listen(c, &l);
    struct AirListen* was = &nrf.listening;
    if (l.on == was->on && (!l.on || (l.freq_khz == was->freq_khz && l.addr_len == was->addr_len &&
                                      l.crc_seed == was->crc_seed && !memcmp(l.addr, was->addr, l.addr_len))))
        return;
    *was = l;
    if (l.on)
        AIR_Listen(nrf.station, &l);
    else
        AIR_StopListening(nrf.station);
}

// A frame taken in may end a wait and start the next payload, hence the sync afterwards.
static void nrf_heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    NRFMODEL_Receive(&nrf.chip, f, crc_ok, EMU_NowMs());
    nrf_sync();
}

static void nrf_power_on()
{
    // Must precede AIR_Attach(), as it would wipe the station number. It also leaves `listening`
    // off, so nrf_sync() would see no change, and the air is told explicitly below.
    memset(&nrf, 0, sizeof(nrf));
    NRFMODEL_Reset(&nrf.chip);
    nrf.station = AIR_Attach(&nrf_station);
    AIR_StopListening(nrf.station);
}

static int nrf_reset_check()
{
    int ok = NRF24L01_Reset();
    nrf_sync();
    return ok;
}

static void nrf_select() { NRFMODEL_Select(&nrf.chip); }

// Does not sync: what the byte sets off reaches the air when the window closes.
static u8 nrf_xfer(u8 byte)
{
    return NRFMODEL_Xfer(&nrf.chip, byte, EMU_NowMs());
}

static void nrf_deselect()
{
    NRFMODEL_Deselect(&nrf.chip, EMU_NowMs());
    nrf_sync();
}

static void nrf_tick(u32 now)
{
    NRFMODEL_Update(&nrf.chip, now);
    nrf_sync();
}

// The `extern` gives this const object the external linkage that the chip table needs. The null
// entry is the three-wire read, for which RADIO_Read3wire() then returns 0.
extern const struct RadioChip NRF24L01_MODEL = {
    "nRF24L01", NRF24L01, nrf_power_on, nrf_reset_check, nrf_select, nrf_xfer, nullptr, nrf_deselect, nrf_tick,
};
