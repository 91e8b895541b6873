// CC2500 transceiver model: answers register and FIFO accesses and strobes as
// the chip does; a transmit strobe puts the FIFO's packet on the air for its
// air time, and a packet heard in receive mode goes into the receive FIFO.
#include "target/common/emu/radio/cc2500_model.h"

#include <cstring>

#include "protocol/interface.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/chip.h"

#include "protocol/spi/cc2500.h"

// Bytes from the bus drive a register-level chip record: the first byte of an access is a header
// that either fires a strobe or opens a register, FIFO or PA table access for the bytes after it.
// Strobes and received frames move the state field, which decides what is accepted next, and a
// transmission ends only when a later call brings a time at or past its end. The chip functions
// never touch the air themselves; they count starts and aborts in the record. The glue at the end
// compares those counts and the listening set-up with what it last saw and passes the differences
// on.
static const u8 HDR_READ = 0x80;
static const u8 HDR_BURST = 0x40;
static const u8 ADDR_MASK = 0x3F;
static const u8 FIRST_STROBE = 0x30;
static const u8 LAST_STROBE = 0x3D;
static const u8 PATABLE_ADDR = 0x3E;
static const u8 FIFO_ADDR = 0x3F;
static const u8 PARTNUM = 0x80;
static const u8 VERSION = 0x03;
// The count has only the low four bits of the status byte, so 15 stands for 15 or more.
static const u8 FIFO_FULL_MARK = 0x0F;
static const u8 RXBYTES_OVERFLOW = 0x80;
static const u8 LQI_CRC_OK = 0x80;
// The link quality the model reports for every packet (lower is better).
static const u8 MODEL_LQI = 0x2D;
static const u32 XOSC_HZ = 26000000;
static const u8 CRC_BYTES = 2;
// The FrSky protocols of this build pace their packets and receive windows
// at a hundredth of a real link's (a 9 ms frame is 90); the air time is
// taken at the same scale, so a packet fills its slot as it does on the air.
static const u32 AIR_TIME_SCALE = 100;

// Status-byte states and the matching MARCSTATE values.
enum { ST_IDLE = 0, ST_RX, ST_TX, ST_FSTXON, ST_CALIBRATE, ST_SETTLING, ST_RX_OVERFLOW, ST_TX_UNDERFLOW };
// Indexed by the ST_ values above, so both lists must keep the same order.
static const u8 marcstate[8] = {0x01, 0x0D, 0x13, 0x12, 0x08, 0x05, 0x11, 0x16};
// Reset values of the configuration registers 0x00..0x2E.
static const u8 reset_regs[CC2500MODEL_NUM_REGS] = {
    0x29, 0x2E, 0x3F, 0x07, 0xD3, 0x91, 0xFF, 0x04, 0x45, 0x00, 0x00, 0x0F, 0x00, 0x5E, 0xC4, 0xEC,
    0x8C, 0x22, 0x02, 0x22, 0xF8, 0x47, 0x07, 0x30, 0x04, 0x36, 0x6C, 0x03, 0x40, 0x91, 0x87, 0x6B,
    0xF8, 0x56, 0x10, 0xA9, 0x0A, 0x20, 0x0D, 0x41, 0x00, 0x59, 0x7F, 0x3F, 0x88, 0x31, 0x0B,
};
// Preamble length in bytes, indexed by bits 6..4 of MDMCFG1; the reset value 0x22 selects entry 2,
// which is 4 bytes.
static const u8 preamble_bytes[8] = {2, 3, 4, 6, 8, 12, 16, 24};

static u8 status_byte(const struct CC2500Chip* c, int read);
static void strobe(struct CC2500Chip* c, u8 cmd, u32 now);
static u8 read_status(struct CC2500Chip* c, u8 addr);
static void start_tx(struct CC2500Chip* c, u32 now);
static void after(struct CC2500Chip* c, u8 mode_bits);
static u32 rate_now(const struct CC2500Chip* c);
static u32 freq_now(const struct CC2500Chip* c);
static u8 power_level(u8 pa);
static u8 sync_len(const struct CC2500Chip* c);
static int crc_on(const struct CC2500Chip* c);
static u8 sync_air_bytes(const struct CC2500Chip* c);
static void rx_push(struct CC2500Chip* c, u8 b);

// Clears the whole record, the send and abort counters included; a caller that must keep those
// across a reset has to save them, as the SRES strobe does.
void CC2500MODEL_Reset(struct CC2500Chip* c)
{
    memset(c, 0, sizeof(*c));
    memcpy(c->regs, reset_regs, sizeof(reset_regs));
    c->state = ST_IDLE;
    c->in_window = 0;
}

void CC2500MODEL_Select(struct CC2500Chip* c)
{
    c->in_window = 0;
}

u8 CC2500MODEL_Xfer(struct CC2500Chip* c, u8 byte, u32 now)
{
    // Ends a transmission that is already over, so that the status byte and any strobe below work
    // from the state at `now`.
    CC2500MODEL_Update(c, now);
    if (!c->in_window) {
        u8 addr = byte & ADDR_MASK;
        int read = (byte & HDR_READ) != 0;
        // Taken before the strobe runs, so the byte returned for a strobe shows the state it
        // found, not the one it leads to.
        u8 status = status_byte(c, read);
        // Addresses 0x30..0x3D have two meanings: with both the read and burst bits set they are
        // status registers, otherwise strobes. So 0xF4 opens the RSSI register, while 0x34 is a
        // strobe. A strobe leaves in_window at 0, so the next byte is again taken as a header.
        if (addr >= FIRST_STROBE && addr <= LAST_STROBE && !(read && (byte & HDR_BURST))) {
            strobe(c, addr, now);
            return status;
        }
        c->in_window = 1;
        c->header = byte;
        c->addr = addr;
        return status;
    }
    const int read = (c->header & HDR_READ) != 0;
    const int burst = (c->header & HDR_BURST) != 0;
    u8 addr = c->addr;
    u8 out = status_byte(c, read);
    if (addr == FIFO_ADDR) {
        if (read) {
            // An empty FIFO gives the status byte already in `out` and moves nothing.
            if (c->rx_count) {
                out = c->rx_fifo[c->rx_head];
                c->rx_head = (u8)((c->rx_head + 1) % CC2500MODEL_FIFO);
                // The receive FIFO is a ring: reading advances the head, while rx_push writes at
                // head plus count. The transmit FIFO instead starts at index 0, and bytes written
                // when it is full are dropped.
                c->rx_count--;
            }
        } else if (c->tx_count < CC2500MODEL_FIFO) {
            c->tx_fifo[c->tx_count++] = byte;
        }
    } else if (addr == PATABLE_ADDR) {
        if (read)
            out = c->patable;
        else
            c->patable = byte;
    } else if (addr >= FIRST_STROBE) {
        out = read ? read_status(c, addr) : out;
    } else if (read) {
        out = c->regs[addr];
    } else {
        c->regs[addr] = byte;
    }
    // A single access takes one data byte, and the byte after it is a new header. A burst stays
    // open until the next select; it steps through the configuration registers but stays on the
    // same address for the FIFO, the PA table and the status registers.
    if (!burst)
        c->in_window = 0;
    else if (addr < FIRST_STROBE)
        c->addr = (u8)(addr + 1);
    return out;
}

int CC2500MODEL_Update(struct CC2500Chip* c, u32 now)
{
    // The signed difference keeps the comparison right when the millisecond counter wraps between
    // the start and the end of a transmission.
    if (c->state != ST_TX || (s32)(now - c->tx_end) < 0)
        return 0;
    // Bits 1..0 of MCSM1 choose the state after a transmission; CC2500MODEL_Receive uses bits 3..2
    // for the state after a reception.
    after(c, c->regs[CC2500_17_MCSM1] & 0x03);
    return 1;
}

int CC2500MODEL_Receive(struct CC2500Chip* c, const struct AirFrame* f, int crc_ok, u8 level, u32 now)
{
    CC2500MODEL_Update(c, now);
    // With sync modes 0 and 4 the length is 0 and the compare passes on zero bytes, so such a
    // receiver takes only frames that were also sent without a sync word.
    if (c->state != ST_RX || f->family != AIR_CC2500 || f->addr_len != sync_len(c) ||
        memcmp(f->addr, &c->regs[CC2500_04_SYNC1], f->addr_len) != 0 || f->len == 0)
        return 0;
    const u8 pktctrl0 = c->regs[CC2500_08_PKTCTRL0];
    const u8 pktctrl1 = c->regs[CC2500_07_PKTCTRL1];
    const u8 pktlen = c->regs[CC2500_06_PKTLEN];
    int len;
    switch (pktctrl0 & 0x03) {
    case 0:
        len = pktlen;
        break;
    case 1:
        // The length filter: longer packets are dropped.
        if (f->data[0] > pktlen)
            return 0;
        // The length byte does not count itself: a first byte of 5 means 6 bytes go into the FIFO.
        len = f->data[0] + 1;
        break;
    default:
        len = f->len;
        break;
    }
    // A frame shorter than the configured or announced length is refused; a longer one is cut to
    // that length by the copy below.
    if (len > f->len)
        return 0;
    // The address byte follows the length byte in variable-length mode and comes first otherwise.
    // Check mode 1 accepts only the chip's own address, mode 2 also 0x00, and mode 3 also 0xFF.
    const int addr_at = (pktctrl0 & 0x03) == 1 ? 1 : 0;
    const u8 adr_chk = pktctrl1 & 0x03;
    if (adr_chk && len > addr_at) {
        u8 a = f->data[addr_at];
        u8 own = c->regs[CC2500_09_ADDR];
        if (!(a == own || (adr_chk >= 2 && a == 0x00) || (adr_chk == 3 && a == 0xFF)))
            return 0;
    }
    // With the CRC off there is nothing to fail, so the packet counts as good in the status bytes
    // as well.
    if (!crc_on(c))
        crc_ok = 1;
    if (!crc_ok && (pktctrl1 & 0x08))
        return 0;
    // The FIFO and the last_ fields change only from here on, so a frame refused by a filter above
    // leaves no trace and the chip goes on receiving.
    for (int i = 0; i < len; i++)
        rx_push(c, f->data[i]);
    // The signal level 0..31 as dBm (-100 .. -38) in the chip's RSSI form:
    // half-dB steps with its 72 dB offset, two's complement.
    const u8 rssi = (u8)(s8)((-100 + 2 * level + 72) * 2);
    // Level 0 gives -56, which is 0xC8, and level 31 gives 68, which is 0x44. The values are kept
    // for the status registers even when they are not appended to the packet.
    c->last_rssi = rssi;
    c->last_lqi = MODEL_LQI;
    c->last_crc_ok = (u8)crc_ok;
    if (pktctrl1 & 0x04) {
        rx_push(c, rssi);
        rx_push(c, (u8)(MODEL_LQI | (crc_ok ? LQI_CRC_OK : 0)));
    }
    // The two appended bytes need room too: 62 bytes fill an empty FIFO exactly, while 63 overflow
    // it on the last status byte. SRX and STX are then ignored until a flush, an idle-type strobe
    // or a reset.
    if (c->rx_overflow)
        c->state = ST_RX_OVERFLOW;
    else
        after(c, (c->regs[CC2500_17_MCSM1] >> 2) & 0x03);
    return 1;
}

void CC2500MODEL_Listen(const struct CC2500Chip* c, struct AirListen* l)
{
    memset(l, 0, sizeof(*l));
    if (c->state != ST_RX)
        return;
    l->on = 1;
    l->family = AIR_CC2500;
    l->freq_khz = freq_now(c);
    l->addr_len = sync_len(c);
    memcpy(l->addr, &c->regs[CC2500_04_SYNC1], l->addr_len);
    l->crc_seed = CC2500MODEL_CrcSeed(crc_on(c), rate_now(c));
}

u32 CC2500MODEL_Freq(u32 freq, u8 ch, u8 mdmcfg1, u8 mdmcfg0)
{
    // f = fxosc / 2^16 * FREQ + fxosc / 2^18 * (256 + CHANSPC_M) * 2^CHANSPC_E * ch
    u64 base_hz = (u64)XOSC_HZ * freq >> 16;
    // With the reset values 0x22 and 0xF8 the spacing is 26000000 * 504 * 4 / 2^18 = 199951 Hz.
    // The sum is made in Hz and divided once, so channel 10 adds 1999510 Hz without multiplying a
    // kHz rounding error.
    u64 spacing_hz = ((u64)XOSC_HZ * (256u + mdmcfg0) << (mdmcfg1 & 0x03)) >> 18;
    return (u32)((base_hz + spacing_hz * ch) / 1000);
}

u32 CC2500MODEL_Rate(u8 mdmcfg4, u8 mdmcfg3)
{
    // The reset values 0x8C and 0x22 give m = 290 and a shift of 12, hence 290 * 4096 * 26000000 /
    // 2^28 = 115051 bits per second. The product needs 64 bits.
    u64 m = 256u + mdmcfg3;
    return (u32)(((m << (mdmcfg4 & 0x0F)) * XOSC_HZ) >> 28);
}

u32 CC2500MODEL_CrcSeed(int crc, u32 rate)
{
    // The rate is part of the value, so two ends with different data rates do not match even when
    // both have the CRC on.
    return rate << 1 | (crc ? 1 : 0);
}

u32 CC2500MODEL_AirTime(u32 rate, int preamble, int len, int crc)
{
    u32 bits = (u32)(preamble + 2 + len + (crc ? CRC_BYTES : 0)) * 8;
    if (!rate)
        rate = 1;
    // Rounds up, so a packet never takes zero time. At 100000 bits per second, 4 preamble, 2 sync,
    // 16 data and 2 CRC bytes are 192 bits, or 19.2 units, which becomes 20.
    return (u32)((bits * 1000000ull + rate * AIR_TIME_SCALE - 1) / (rate * AIR_TIME_SCALE));
}

// State in bits 6..4; the FIFO bytes free for writes or waiting for reads.
static u8 status_byte(const struct CC2500Chip* c, int read)
{
    int n = read ? c->rx_count : CC2500MODEL_FIFO - 1 - c->tx_count;
    if (n < 0)
        n = 0;
    if (n > FIFO_FULL_MARK)
        n = FIFO_FULL_MARK;
    return (u8)((c->state << 4) | n);
}

static void strobe(struct CC2500Chip* c, u8 cmd, u32 now)
{
    switch (cmd) {
    case CC2500_SRES: {
        // Both counters outlive the reset because cc2500_sync finds events by comparing them with
        // the values it saw last; a reset in the middle of a transmission counts as one more
        // abort.
        u32 sends = c->sends, aborts = c->aborts + (c->state == ST_TX);
        CC2500MODEL_Reset(c);
        c->sends = sends;
        c->aborts = aborts;
        break;
    }
    case CC2500_SFSTXON:
        if (c->state == ST_IDLE)
            c->state = ST_FSTXON;
        break;
    case CC2500_SCAL:
    case CC2500_SIDLE:
    case CC2500_SXOFF:
    case CC2500_SPWD:
        // A transmission cut short never reaches a receiver.
        if (c->state == ST_TX)
            c->aborts++;
        c->state = ST_IDLE;
        break;
    case CC2500_SRX:
        if (c->state != ST_TX && c->state != ST_RX_OVERFLOW && c->state != ST_TX_UNDERFLOW)
            c->state = ST_RX;
        break;
    case CC2500_STX:
        if (c->state == ST_IDLE || c->state == ST_FSTXON || c->state == ST_RX)
            start_tx(c, now);
        break;
    case CC2500_SFRX:
        // Ignored in other states, so bytes waiting in the FIFO survive a flush sent while
        // receiving.
        if (c->state == ST_IDLE || c->state == ST_RX_OVERFLOW) {
            c->rx_head = c->rx_count = 0;
            c->rx_overflow = 0;
            c->state = ST_IDLE;
        }
        break;
    case CC2500_SFTX:
        if (c->state == ST_IDLE || c->state == ST_TX_UNDERFLOW) {
            c->tx_count = 0;
            c->state = ST_IDLE;
        }
        break;
    default:
        break;
    }
}

static u8 read_status(struct CC2500Chip* c, u8 addr)
{
    // The header mask removed the burst bit from the address, and the register constants carry it,
    // so it is put back for the match.
    switch (addr | 0x40) {
    case CC2500_30_PARTNUM:
        return PARTNUM;
    case CC2500_31_VERSION:
        return VERSION;
    case CC2500_33_LQI:
        return (u8)(c->last_lqi | (c->last_crc_ok ? LQI_CRC_OK : 0));
    case CC2500_34_RSSI:
        return c->last_rssi;
    case CC2500_35_MARCSTATE:
        return marcstate[c->state & 7];
    case CC2500_38_PKTSTATUS:
        return c->last_crc_ok ? 0x80 : 0x00;
    case CC2500_3A_TXBYTES:
        return c->tx_count;
    case CC2500_3B_RXBYTES:
        return (u8)(c->rx_count | (c->rx_overflow ? RXBYTES_OVERFLOW : 0));
    default:
        return 0;
    }
}

static void start_tx(struct CC2500Chip* c, u32 now)
{
    const u8 pktctrl0 = c->regs[CC2500_08_PKTCTRL0];
    int len;
    switch (pktctrl0 & 0x03) {
    case 0:
        len = c->regs[CC2500_06_PKTLEN];
        break;
    case 1:
        // An empty FIFO asks for one byte, the missing length byte, and so ends in underflow
        // below.
        len = c->tx_count ? c->tx_fifo[0] + 1 : 1;
        break;
    default:
        len = c->tx_count;
        break;
    }
    if (len > c->tx_count || len > AIR_MAX_PAYLOAD) {
        c->state = ST_TX_UNDERFLOW;
        return;
    }
    struct AirFrame* f = &c->tx;
    memset(f, 0, sizeof(*f));
    f->family = AIR_CC2500;
    f->freq_khz = freq_now(c);
    f->addr_len = sync_len(c);
    memcpy(f->addr, &c->regs[CC2500_04_SYNC1], f->addr_len);
    f->crc_seed = CC2500MODEL_CrcSeed(crc_on(c), rate_now(c));
    f->len = (u8)len;
    memcpy(f->data, c->tx_fifo, len);
    f->power = power_level(c->patable);
    // Bytes beyond this packet move to the front, where the next transmit strobe expects its
    // packet to begin.
    memmove(c->tx_fifo, c->tx_fifo + len, c->tx_count - len);
    c->tx_count = (u8)(c->tx_count - len);
    // The second sync word of modes 3 and 7 and Manchester coding lengthen it.
    int preamble = preamble_bytes[(c->regs[CC2500_13_MDMCFG1] >> 4) & 7] + sync_air_bytes(c) - 2;
    c->tx_air_us = CC2500MODEL_AirTime(rate_now(c), preamble, len, crc_on(c));
    if (c->regs[CC2500_12_MDMCFG2] & 0x08)
        c->tx_air_us *= 2;
    c->state = ST_TX;
    c->tx_end = now + c->tx_air_us;
    c->sends++;
}

// The state after a transmission or reception: idle, FSTXON, transmit or
// receive as MCSM1 says.
static void after(struct CC2500Chip* c, u8 mode_bits)
{
    static const u8 next[4] = {ST_IDLE, ST_FSTXON, ST_TX, ST_RX};
    c->state = next[mode_bits & 3];
    // Transmit again needs a packet; without one the chip stays idle.
    if (c->state == ST_TX)
        c->state = ST_IDLE;
}

static u32 rate_now(const struct CC2500Chip* c)
{
    return CC2500MODEL_Rate(c->regs[CC2500_10_MDMCFG4], c->regs[CC2500_11_MDMCFG3]);
}

static u32 freq_now(const struct CC2500Chip* c)
{
    u32 freq = (u32)(c->regs[CC2500_0D_FREQ2] << 16 | c->regs[CC2500_0E_FREQ1] << 8 | c->regs[CC2500_0F_FREQ0]);
    return CC2500MODEL_Freq(freq, c->regs[CC2500_0A_CHANNR], c->regs[CC2500_13_MDMCFG1], c->regs[CC2500_14_MDMCFG0]);
}

// The power level 0..7 of a PA table entry, by the driver's table.
static u8 power_level(u8 pa)
{
    static const u8 table[8] = {0x60, 0xA0, 0x46, 0x57, 0x97, 0xE7, 0xFE, 0xFF};
    for (u8 i = 0; i < 8; i++)
        if (table[i] == pa)
            return i;
    return 7;
}

// The 16-bit sync word decides who hears a packet; sync modes 0 and 4 send
// none, modes 3 and 7 send it twice.
static u8 sync_len(const struct CC2500Chip* c)
{
    u8 mode = c->regs[CC2500_12_MDMCFG2] & 0x07;
    return mode == 0 || mode == 4 ? 0 : 2;
}

// Counts sync bytes on the air, whereas sync_len counts those that must match. CC2500MODEL_AirTime
// already includes two, so start_tx takes 2 off: a 4-byte preamble in mode 3 is passed as 4 + 4 -
// 2 = 6.
static u8 sync_air_bytes(const struct CC2500Chip* c)
{
    u8 mode = c->regs[CC2500_12_MDMCFG2] & 0x07;
    return mode == 3 || mode == 7 ? 4 : sync_len(c);
}

static int crc_on(const struct CC2500Chip* c)
{
    return (c->regs[CC2500_08_PKTCTRL0] & 0x04) != 0;
}

// A byte that finds the FIFO full is lost and sets the overflow flag, which stays set until a
// receive flush or a reset; bytes already stored are kept.
static void rx_push(struct CC2500Chip* c, u8 b)
{
    if (c->rx_count >= CC2500MODEL_FIFO) {
        c->rx_overflow = 1;
        return;
    }
    c->rx_fifo[(c->rx_head + c->rx_count) % CC2500MODEL_FIFO] = b;
    c->rx_count++;
}

// ---- The model on the virtual radio's bus and air ---------------------------

static struct {
    struct CC2500Chip chip;
    int station;
    u32 sends_seen, aborts_seen;
    // The set-up last given to the air, so that cc2500_sync calls it only on a change.
    struct AirListen listening;
} cc2500;

static void cc2500_heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation cc2500_station = {"CC2500", AIR_TRANSMITTER, {}, cc2500_heard};

// After every change: frames started go on the air, frames cut short come
// off it, and the air hears what the chip now listens for.
static void cc2500_sync()
{
    struct CC2500Chip* c = &cc2500.chip;
    // Aborts go first: when one transmission is cut short and another started before this call,
    // cancelling after the send would take the new frame off the air.
    if (c->aborts != cc2500.aborts_seen) {
        cc2500.aborts_seen = c->aborts;
        AIR_Cancel(cc2500.station);
    }
    if (c->sends != cc2500.sends_seen) {
        cc2500.sends_seen = c->sends;
        AIR_Send(cc2500.station, &c->tx, c->tx_air_us);
    }
    struct AirListen l;
    CC2500MODEL_Listen(c, &l);
    struct AirListen* was = &cc2500.listening;
    if (l.on == was->on && (!l.on || (l.freq_khz == was->freq_khz && l.addr_len == was->addr_len &&
                                      l.crc_seed == was->crc_seed && !memcmp(l.addr, was->addr, l.addr_len))))
        return;
    *was = l;
    if (l.on)
        AIR_Listen(cc2500.station, &l);
    else
        AIR_StopListening(cc2500.station);
}

static void cc2500_heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    CC2500MODEL_Receive(&cc2500.chip, f, crc_ok, rssi, EMU_NowMs());
    // Taking a packet in can end receive mode, so the air must learn at once whether the chip
    // still listens.
    cc2500_sync();
}

static void cc2500_power_on()
{
    // Chip counters and seen counters return to 0 together, so the first sync finds no false send
    // or abort.
    memset(&cc2500, 0, sizeof(cc2500));
    CC2500MODEL_Reset(&cc2500.chip);
    cc2500.station = AIR_Attach(&cc2500_station);
    AIR_StopListening(cc2500.station);
}

static int cc2500_reset_check()
{
    int ok = CC2500_ResetChip();
    cc2500_sync();
    return ok;
}

static void cc2500_select() { CC2500MODEL_Select(&cc2500.chip); }

static u8 cc2500_xfer(u8 byte)
{
    return CC2500MODEL_Xfer(&cc2500.chip, byte, EMU_NowMs());
}

static void cc2500_deselect()
{
    
    // Runs once per window, so the registers written by a burst reach the air as one change.
    cc2500_sync();
}

static void cc2500_tick(u32 now)
{
    CC2500MODEL_Update(&cc2500.chip, now);
    cc2500_sync();
}

extern const struct RadioChip CC2500_MODEL = {
    "CC2500", CC2500, cc2500_power_on, cc2500_reset_check, cc2500_select, cc2500_xfer, nullptr, cc2500_deselect, cc2500_tick,
};
