// Register-level model of the CYRF6936 transceiver: the registers with the
// reset values the driver relies on, the 16-byte transmit and receive
// buffers, transmission on the air for the packet's air time, one packet
// received per receive start, and the status and interrupt bits as the
// firmware's driver and protocols read them.
#include "target/common/emu/radio/cyrf6936_model.h"

#include <cstring>

#include "protocol/interface.h"
#include "protocol/spi/cyrf6936.h"
#include "target/common/emu/emu.h"
#include "target/common/emu/radio/air.h"
#include "target/common/emu/radio/chip.h"

#define NUM_REGS 0x40
#define FIFO_LEN 16
#define ADDR_MASK 0x3F
static const u8 WRITE_BIT = 0x80;

// Register bits.
static const u8 TX_CTRL_GO = 0x80, TX_CTRL_CLR = 0x40;
static const u8 TX_IRQ_DONE = 0x02;
static const u8 RX_CTRL_GO = 0x80;
static const u8 RX_IRQ_DONE = 0x02, RX_IRQ_ERROR = 0x01;
static const u8 RX_STATUS_BAD_CRC = 0x08;
static const u8 XACT_FORCE_END = 0x20;
static const u8 FRAMING_SOP_EN = 0x80;
static const u8 OVERRIDE_NO_CRC = 0x04;     // in TX_OVERRIDE and RX_OVERRIDE
static const u8 MODE_OVERRIDE_RESET = 0x01;
static const u8 RSSI_SOP = 0x80;
static const u8 MFG_ID_ENABLE = 0xFF;

const u8 CYRF_MODEL_MFG_ID[6] = {0x4C, 0x7A, 0x19, 0xE3, 0x05, 0xB6};

// Reset values that the driver and the protocols read back; every other
// register resets to 0 and reads as written.
static const u8 RESET_VALUES[][2] = {
    {CYRF_00_CHANNEL, 0x48},      {CYRF_02_TX_CTRL, 0x03},       {CYRF_03_TX_CFG, 0x05},
    {CYRF_05_RX_CTRL, 0x07},      {CYRF_06_RX_CFG, 0x92},        {CYRF_0B_PWR_CTRL, 0xA0},
    {CYRF_0C_XTAL_CTRL, 0x04},    {CYRF_0F_XACT_CFG, 0x80},      {CYRF_10_FRAMING_CFG, 0xA5},
    {CYRF_11_DATA32_THOLD, 0x04}, {CYRF_12_DATA64_THOLD, 0x0A},  {CYRF_14_EOP_CTRL, 0xA4},
    {CYRF_1B_TX_OFFSET_LSB, 0x00},{CYRF_1C_TX_OFFSET_MSB, 0x00}, {CYRF_32_AUTO_CAL_TIME, 0x03},
};

static struct {
    u8 regs[NUM_REGS];
    u8 sop[8], data_code[16], preamble[3];
    u8 tx_fifo[FIFO_LEN], tx_count;
    u8 rx_buf[FIFO_LEN], rx_count, rx_read;
    u8 tx_busy;
    u32 tx_end;
    u8 rx_on;
    // The transaction in progress.
    int index;
    u8 addr;
    u8 write;
    int station;
} chip;

static void chip_heard(const struct AirFrame* f, int crc_ok, u8 rssi);
static struct AirStation station = {"CYRF6936", AIR_TRANSMITTER, {}, chip_heard};

u32 CYRF_AirTimeUs(u8 tx_cfg, u8 len)
{
    // Bits a second: GFSK 1 Mbit/s; 8DR 8 bits per data code, DDR 2 and SDR
    // 1, at 1 Mchip/s with 32- or 64-chip codes.
    static const u32 BITS_PER_CODE[4] = {0, 8, 2, 1};
    u32 mode = (tx_cfg >> 3) & 3;
    u32 chips = (tx_cfg & 0x20) ? 64 : 32;
    u32 rate = mode == 0 ? 1000000 : 1000000 * BITS_PER_CODE[mode] / chips;
    // Preamble and start of packet: 64 us; then length, data and CRC.
    u32 bits = (u32)(len + 3) * 8;
    return 64 + (u32)((u64)bits * 1000000 / rate);
}

static void regs_reset()
{
    memset(chip.regs, 0, sizeof(chip.regs));
    for (auto& rv : RESET_VALUES)
        chip.regs[rv[0]] = rv[1];
    memset(chip.sop, 0, sizeof(chip.sop));
    memset(chip.data_code, 0, sizeof(chip.data_code));
    memset(chip.preamble, 0, sizeof(chip.preamble));
    chip.tx_count = chip.rx_count = chip.rx_read = 0;
    chip.tx_busy = 0;
    chip.rx_on = 0;
    AIR_Cancel(chip.station);
    AIR_StopListening(chip.station);
}

static void power_on()
{
    chip.station = AIR_Attach(&station);
    regs_reset();
}

static int reset_check() { return CYRF_ResetChip(); }

// The address or code a frame is found by: the SOP code when start of
// packet is on, else the data code the receiver must despread with.
static void frame_address(u8* addr, u8* len)
{
    memcpy(addr, (chip.regs[CYRF_10_FRAMING_CFG] & FRAMING_SOP_EN) ? chip.sop : chip.data_code, 8);
    *len = 8;
}

// The CRC seed, or none when the override register switches the CRC off.
static u32 crc_seed(u8 override_reg)
{
    if (chip.regs[override_reg] & OVERRIDE_NO_CRC)
        return AIR_NO_CRC;
    return (u32)(chip.regs[CYRF_15_CRC_SEED_LSB] | chip.regs[CYRF_16_CRC_SEED_MSB] << 8);
}

static void update_tx(u32 now)
{
    if (chip.tx_busy && (s32)(now - chip.tx_end) >= 0) {
        chip.tx_busy = 0;
        chip.regs[CYRF_02_TX_CTRL] &= ~TX_CTRL_GO;
        chip.regs[CYRF_04_TX_IRQ_STATUS] |= TX_IRQ_DONE;
    }
}

static void abort_transaction()
{
    if (chip.tx_busy) {
        AIR_Cancel(chip.station);
        chip.tx_busy = 0;
        chip.regs[CYRF_02_TX_CTRL] &= ~TX_CTRL_GO;
    }
    if (chip.rx_on) {
        chip.rx_on = 0;
        chip.regs[CYRF_05_RX_CTRL] &= ~RX_CTRL_GO;
        AIR_StopListening(chip.station);
    }
}

static void start_tx()
{
    abort_transaction();
    struct AirFrame f;
    memset(&f, 0, sizeof(f));
    f.family = AIR_CYRF6936;
    f.freq_khz = AIR_CyrfFreq(chip.regs[CYRF_00_CHANNEL]);
    frame_address(f.addr, &f.addr_len);
    f.crc_seed = crc_seed(CYRF_1F_TX_OVERRIDE);
    u8 len = chip.regs[CYRF_01_TX_LENGTH];
    // The buffer holds 16 bytes; a longer packet repeats nothing new.
    f.len = len > FIFO_LEN ? FIFO_LEN : len;
    memcpy(f.data, chip.tx_fifo, f.len);
    f.power = chip.regs[CYRF_03_TX_CFG] & 7;
    u32 air_us = CYRF_AirTimeUs(chip.regs[CYRF_03_TX_CFG], len);
    AIR_Send(chip.station, &f, air_us);
    chip.tx_busy = 1;
    chip.tx_end = EMU_NowMs() + air_us;
    chip.regs[CYRF_02_TX_CTRL] |= TX_CTRL_GO;
    chip.regs[CYRF_04_TX_IRQ_STATUS] &= ~TX_IRQ_DONE;
}

static void start_rx()
{
    abort_transaction();
    struct AirListen l;
    memset(&l, 0, sizeof(l));
    l.on = 1;
    l.family = AIR_CYRF6936;
    l.freq_khz = AIR_CyrfFreq(chip.regs[CYRF_00_CHANNEL]);
    frame_address(l.addr, &l.addr_len);
    l.crc_seed = crc_seed(CYRF_1E_RX_OVERRIDE);
    AIR_Listen(chip.station, &l);
    chip.rx_on = 1;
    chip.rx_count = chip.rx_read = 0;
    chip.regs[CYRF_05_RX_CTRL] |= RX_CTRL_GO;
    chip.regs[CYRF_07_RX_IRQ_STATUS] = 0;
    chip.regs[CYRF_08_RX_STATUS] = 0;
    chip.regs[CYRF_09_RX_COUNT] = 0;
}

static void chip_heard(const struct AirFrame* f, int crc_ok, u8 rssi)
{
    if (!chip.rx_on)
        return;
    chip.rx_count = f->len > FIFO_LEN ? FIFO_LEN : f->len;
    memcpy(chip.rx_buf, f->data, chip.rx_count);
    chip.rx_read = 0;
    chip.regs[CYRF_09_RX_COUNT] = f->len;
    chip.regs[CYRF_0A_RX_LENGTH] = f->len;
    chip.regs[CYRF_07_RX_IRQ_STATUS] = RX_IRQ_DONE | (crc_ok ? 0 : RX_IRQ_ERROR);
    chip.regs[CYRF_08_RX_STATUS] = crc_ok ? 0 : RX_STATUS_BAD_CRC;
    chip.regs[CYRF_13_RSSI] = RSSI_SOP | (rssi & 0x1F);
    // One packet per receive start.
    chip.rx_on = 0;
    chip.regs[CYRF_05_RX_CTRL] &= ~RX_CTRL_GO;
    AIR_StopListening(chip.station);
}

static void write_reg(u8 addr, u8 v, int index)
{
    switch (addr) {
    case CYRF_02_TX_CTRL:
        if (v & TX_CTRL_CLR)
            chip.tx_count = 0;
        chip.regs[addr] = v & ~(TX_CTRL_GO | TX_CTRL_CLR);
        if (v & TX_CTRL_GO)
            start_tx();
        return;
    case CYRF_04_TX_IRQ_STATUS:
        return;
    case CYRF_05_RX_CTRL:
        chip.regs[addr] = v & ~RX_CTRL_GO;
        if (v & RX_CTRL_GO)
            start_rx();
        return;
    case CYRF_07_RX_IRQ_STATUS:
        // Writing clears the status (the driver writes 0x80 once it has it).
        chip.regs[addr] = 0;
        return;
    case CYRF_0F_XACT_CFG:
        if (v & XACT_FORCE_END)
            abort_transaction();
        chip.regs[addr] = v & ~XACT_FORCE_END;
        return;
    case CYRF_1D_MODE_OVERRIDE:
        if (v & MODE_OVERRIDE_RESET) {
            regs_reset();
            return;
        }
        chip.regs[addr] = v;
        return;
    case CYRF_20_TX_BUFFER:
        if (chip.tx_count < FIFO_LEN)
            chip.tx_fifo[chip.tx_count++] = v;
        return;
    case CYRF_22_SOP_CODE:
        if (index < 8)
            chip.sop[index] = v;
        return;
    case CYRF_23_DATA_CODE:
        if (index < 16)
            chip.data_code[index] = v;
        return;
    case CYRF_24_PREAMBLE:
        if (index < 3)
            chip.preamble[index] = v;
        return;
    default:
        chip.regs[addr] = v;
        return;
    }
}

static u8 read_reg(u8 addr, int index)
{
    update_tx(EMU_NowMs());
    switch (addr) {
    case CYRF_13_RSSI: {
        // Without a packet: the level on the channel, 0 while it is quiet.
        u8 v = chip.regs[addr];
        if (!(v & RSSI_SOP))
            return AIR_Busy(AIR_CYRF6936, AIR_CyrfFreq(chip.regs[CYRF_00_CHANNEL])) ? 0x1C : 0;
        chip.regs[addr] = v & ~RSSI_SOP;
        return v;
    }
    case CYRF_21_RX_BUFFER:
        return chip.rx_read < chip.rx_count ? chip.rx_buf[chip.rx_read++] : 0;
    case CYRF_22_SOP_CODE:
        return index < 8 ? chip.sop[index] : 0;
    case CYRF_23_DATA_CODE:
        return index < 16 ? chip.data_code[index] : 0;
    case CYRF_24_PREAMBLE:
        return index < 3 ? chip.preamble[index] : 0;
    case CYRF_25_MFG_ID:
        return chip.regs[addr] == MFG_ID_ENABLE && index < 6 ? CYRF_MODEL_MFG_ID[index] : 0xFF;
    default:
        return chip.regs[addr];
    }
}

static void select()
{
    chip.index = -1;
}

static u8 xfer(u8 byte)
{
    if (chip.index < 0) {
        chip.index = 0;
        chip.write = byte & WRITE_BIT;
        chip.addr = byte & ADDR_MASK;
        return 0;
    }
    int i = chip.index++;
    if (chip.write) {
        write_reg(chip.addr, byte, i);
        return 0;
    }
    return read_reg(chip.addr, i);
}

static void deselect() { chip.index = -1; }

static void tick(u32 now) { update_tx(now); }

extern const struct RadioChip CYRF6936_MODEL = {
    "CYRF6936", CYRF6936, power_on, reset_check, select, xfer, nullptr, deselect, tick,
};
