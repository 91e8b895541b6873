// DM002 on the nRF24L01 through the XN297 on-air format: 12-byte packets,
// twenty bind packets on channel 39 without a dialog, then data on the
// address and channels of one of three fixed sets. Owns the packet buffer and
// the link state; runs in the protocol timer.
#include "hal.h"
#include "misc.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"
#include "protocol/nrf24l01_family.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/xn297.h"

// Sends a 12-byte packet every 6100 us, first on a shared bind address and then on the address of
// the set picked by the model's fixed ID. dm002_init copies that set, puts the chip on the bind
// address and starts the timer. dm002_callback counts down the bind packets, spends one callback
// on changing the address and sends data from then on. build_packet also moves the packet counter
// and the hop index, so it must run once per packet sent.
#define DM002_PACKET_LEN 12
#define DM002_ADDR_LEN 5
#define DM002_NUM_HOPS 4
#define DM002_NUM_SETS 3
#define DM002_NUM_CHANNELS 10

static const u32 FIRST_DELAY_US = 500;
static const u16 PACKET_US = 6100;
static const u16 BIND_PACKETS = 20;
static const u8 BIND_CHANNEL = 39;
static const u8 BIND_MARK = 0xAA;
static const u8 DATA_MARK = 0x55;
static const u8 STATUS_CLEAR = 0x70;
// Also the midpoint of the 167..87 stick ranges: (167 + 87) / 2 = 127.
static const u8 STICK_CENTRE = 0x7F;

enum {
    DM002_BIND = 0,
    DM002_DATA,
};

static const u8 bind_addr[DM002_ADDR_LEN] = {0x26, 0xA8, 0x67, 0x35, 0xCC};
static const struct {
    u8 addr[DM002_ADDR_LEN];
    u8 hops[DM002_NUM_HOPS];
} id_sets[DM002_NUM_SETS] = {
    {{0x47, 0x93, 0x00, 0x00, 0xD5}, {0x34, 0x39, 0x43, 0x48}},
    {{0xAC, 0xA1, 0x00, 0x00, 0xD5}, {0x35, 0x39, 0x3B, 0x3D}},
    {{0x92, 0x45, 0x01, 0x00, 0xD5}, {0x32, 0x37, 0x41, 0x46}},
};

// Switch flags of byte 9 (0-based channels).
static const struct {
    u8 ch, bit;
} flag_bits[] = {{5, 0x01}, {6, 0x40}, {7, 0x80}, {8, 0x20}, {9, 0x10}};

static u8 packet[DM002_PACKET_LEN];
static u8 hopping_frequency[DM002_NUM_HOPS];
static u8 hopping_frequency_no;
static u8 rx_tx_addr[DM002_ADDR_LEN];
static u8 tx_power;
static u8 phase;
// Runs on over data packets and is masked to four bits; its value goes out in byte 10.
static u8 packet_count;
static u16 bind_counter;

static void dm002_init(int bind);
static void initialize_txid();
static void chip_setup();
static u8 scale(int ch, s32 a, s32 b);
static void build_packet(int bind);
static void send_packet(int bind);
static u16 dm002_callback();

static const struct NrfMember dm002 = {
    nullptr, DM002_NUM_CHANNELS, DM002_NUM_CHANNELS, 1, 0, dm002_init, nullptr, 1,
};

const void* DM002_Cmds(enum ProtoCmds cmd)
{
    return NRFFAMILY_Cmds(&dm002, cmd);
}

// The bind argument is not read, so each start sends the bind packets again.
static void dm002_init(int bind)
{
    CLOCK_StopTimer();
    tx_power = Model.tx_power;
    initialize_txid();
    chip_setup();
    packet_count = 0;
    hopping_frequency_no = 0;
    bind_counter = BIND_PACKETS;
    phase = DM002_BIND;
    CLOCK_StartTimer(FIRST_DELAY_US, dm002_callback);
}

static void initialize_txid()
{
    // The remainder picks the set, so fixed IDs that differ by a multiple of three share an
    // address and channels: 1, 4 and 7 all take set 1.
    const int set = (int)(Model.fixed_id % DM002_NUM_SETS);
    for (int i = 0; i < DM002_ADDR_LEN; i++)
        rx_tx_addr[i] = id_sets[set].addr[i];
    for (int i = 0; i < DM002_NUM_HOPS; i++)
        hopping_frequency[i] = id_sets[set].hops[i];
}

static void chip_setup()
{
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(TX_EN);
    // A restart returns to the bind address here, after dm002_callback had moved the chip to the
    // address of the set.
    XN297_SetTXAddr(bind_addr, DM002_ADDR_LEN);
    NRF24L01_FlushTx();
    NRF24L01_FlushRx();
    NRF24L01_WriteReg(NRF24L01_07_STATUS, STATUS_CLEAR);
    NRF24L01_WriteReg(NRF24L01_01_EN_AA, 0x00);
    NRF24L01_WriteReg(NRF24L01_02_EN_RXADDR, 0x01);
    NRF24L01_SetBitrate(NRF24L01_BR_1M);
    NRF24L01_SetPower(Model.tx_power);
    NRF24L01_CheckBK2421(BK2421_SET1, 0);
}

// Takes the channel through NRFFAMILY_Limited before scaling. Passing a larger than b reverses the
// direction: with 167 and 87, -100 % gives 167 and +100 % gives 87.
static u8 scale(int ch, s32 a, s32 b)
{
    return NRFFAMILY_ScaleByte(NRFFAMILY_Limited(ch), a, b);
}

static void build_packet(int bind)
{
    // Bytes 5 to 10 get their defaults first. A bind packet keeps them, while a data packet
    // replaces bytes 9 and 10 below.
    packet[5] = 0x00;
    packet[6] = STICK_CENTRE;
    packet[7] = STICK_CENTRE;
    packet[8] = STICK_CENTRE;
    packet[9] = 0x00;
    packet[10] = 0x00;
    if (bind) {
        // Announces four of the five address bytes; the fifth is 0xD5 in each set and is not sent.
        packet[0] = BIND_MARK;
        for (int i = 0; i < 4; i++)
            packet[1 + i] = rx_tx_addr[i];
    } else {
        packet[0] = DATA_MARK;
        packet[1] = scale(2, 0, 200);
        packet[2] = scale(3, 167, 87);
        packet[3] = scale(0, 167, 87);
        packet[4] = scale(1, 167, 87);
        packet[9] = 0x08;
        // This bit is inverted: it is set while the switch on channel 4 is off. The flags in the
        // table are set while their switch is on.
        if (!NRFFAMILY_Switch(4))
            packet[9] |= 0x02;
        for (unsigned i = 0; i < NUM_ELEMS(flag_bits); i++)
            if (NRFFAMILY_Switch(flag_bits[i].ch))
                packet[9] |= flag_bits[i].bit;
        // Every fourth packet stays on its channel; the AND with 4 (not 3)
        // keeps the index at 0, so all data goes out on the first channel.
        if (packet_count & 3) {
            packet_count++;
            hopping_frequency_no = (u8)((hopping_frequency_no + 1) & 4);
        }
        // Wraps 16 to 0. As the counter moves before and after this point, byte 10 runs 0, 2, 4
        // and so on up to 14, then 0 again.
        packet_count &= 0x0F;
        packet[10] = packet_count;
        packet_count++;
    }
    packet[11] = NRFFAMILY_Sum(packet, 0, 10);
}

static void send_packet(int bind)
{
    // Built before the channel is chosen, because build_packet updates hopping_frequency_no for
    // this very packet.
    build_packet(bind);
    NRFFAMILY_SendXn297(bind ? BIND_CHANNEL : hopping_frequency[hopping_frequency_no], packet, DM002_PACKET_LEN,
                        &tx_power);
}

static u16 dm002_callback()
{
    if (phase == DM002_BIND) {
        // Callbacks 1 to 20 send bind packets. The 21st finds the counter at 0 and only changes
        // the address, so the first data packet follows on the 22nd.
        if (bind_counter) {
            send_packet(1);
            bind_counter--;
        } else {
            phase = DM002_DATA;
            XN297_SetTXAddr(rx_tx_addr, DM002_ADDR_LEN);
        }
    } else {
        send_packet(0);
    }
    return PACKET_US;
}
