// XN297 emulation: frames of the XN297's on-air format sent and received as
// plain nRF24L01 payloads. The nRF24L01 transmits the XN297 preamble as its own
// address; the real address, the payload and the CRC travel in the payload.
#include "protocol/spi/xn297.h"

#include <cstring>

#include "protocol/spi/nrf24l01.h"

#define XN297_MIN_ADDR 3
#define XN297_MAX_ADDR 5
#define XN297_SCRAMBLE_LEN 35
#define XN297_XOROUT_LEN 28
#define CRC_LEN 2

// Completes the preamble ahead of a 3-byte address.
static const u8 PREAMBLE_LEAD = 0x55;
static const u8 preamble[XN297_MAX_ADDR] = {0x55, 0x0F, 0x71, 0x0C, 0x00};
static const u16 polynomial = 0x1021;
static const u16 initial = 0xB5D2;

static const u8 xn297_scramble[XN297_SCRAMBLE_LEN] = {
    0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D, 0xAE, 0x8C, 0x88,
    0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62, 0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC,
    0x1B, 0x5D, 0x19, 0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F,
};
// Final XOR of the CRC by address length - 3 + payload length.
static const u16 xn297_crc_xorout_scrambled[XN297_XOROUT_LEN] = {
    0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E, 0x18E6, 0x6B24, 0xE7AB,
    0x3828, 0x814B, 0xD461, 0xF494, 0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920,
    0x8B5F, 0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988,
};
static const u16 xn297_crc_xorout[XN297_XOROUT_LEN] = {
    0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2, 0xE0EB, 0x0821, 0xBE07,
    0x5F1A, 0xAF15, 0x4F0A, 0xAD24, 0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36,
    0x129D, 0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E,
};

static u8 xn297_scramble_enabled = XN297_SCRAMBLED;
static int xn297_addr_len = XN297_MAX_ADDR;
static u8 xn297_tx_addr[XN297_MAX_ADDR];
static u8 xn297_rx_addr[XN297_MAX_ADDR];
static u8 xn297_crc;
// Packet identifier of the enhanced format, 0..3.
static int pid;

static int clamp_addr_len(int len);
static void copy_addr(u8* dst, const u8* addr, int given, int len);
static u8 scramble(int i);
static int clamp(int len, int max);

void XN297_SetScrambledMode(u8 mode)
{
    xn297_scramble_enabled = mode;
}

void XN297_SetTXAddr(const u8* addr, int len)
{
    int given = len;
    len = clamp_addr_len(len);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, (u8)(len - 2));
    // A 3-byte address leaves the preamble's first byte to the payload.
    u8 buf[XN297_MAX_ADDR] = {};
    const u8* src = len == XN297_MIN_ADDR ? preamble + 1 : preamble;
    memcpy(buf, src, len == XN297_MIN_ADDR ? XN297_MAX_ADDR - 1 : XN297_MAX_ADDR);
    NRF24L01_WriteRegisterMulti(NRF24L01_10_TX_ADDR, buf, XN297_MAX_ADDR);
    xn297_addr_len = len;
    copy_addr(xn297_tx_addr, addr, given, len);
}

// The receive address is the scrambled on-air address, so the nRF24L01's own
// address match finds XN297 frames. The address length is one setting of the
// chip for both directions.
void XN297_SetRXAddr(const u8* addr, int len)
{
    int given = len;
    len = clamp_addr_len(len);
    xn297_addr_len = len;
    copy_addr(xn297_rx_addr, addr, given, len);
    u8 buf[XN297_MAX_ADDR] = {};
    for (int i = 0; i < len; i++)
        buf[i] = xn297_rx_addr[i] ^ (xn297_scramble_enabled ? xn297_scramble[len - i - 1] : 0);
    NRF24L01_WriteReg(NRF24L01_03_SETUP_AW, (u8)(len - 2));
    NRF24L01_WriteRegisterMulti(NRF24L01_0A_RX_ADDR_P0, buf, XN297_MAX_ADDR);
}

void XN297_Configure(u8 flags)
{
    xn297_crc = (flags >> NRF24L01_00_EN_CRC) & 1;
    NRF24L01_WriteReg(NRF24L01_00_CONFIG, flags & 0xF3);
}

u8 XN297_WritePayload(const u8* msg, int len)
{
    const int a = xn297_addr_len;
    const int lead = a == XN297_MIN_ADDR;
    // The frame holds at most XN297_MAX_FRAME bytes; scrambling and the CRC's
    // final XOR have entries for fewer.
    int max = XN297_MAX_FRAME - lead - a - (xn297_crc ? CRC_LEN : 0);
    if (max > XN297_SCRAMBLE_LEN - a)
        max = XN297_SCRAMBLE_LEN - a;
    if (xn297_crc && max > XN297_XOROUT_LEN - 1 - (a - XN297_MIN_ADDR))
        max = XN297_XOROUT_LEN - 1 - (a - XN297_MIN_ADDR);
    len = clamp(len, max);

    u8 frame[XN297_MAX_FRAME];
    int n = 0;
    if (lead)
        frame[n++] = PREAMBLE_LEAD;
    for (int i = 0; i < a; i++)
        frame[n++] = xn297_tx_addr[a - 1 - i] ^ scramble(i);
    for (int i = 0; i < len; i++)
        frame[n++] = bit_reverse(msg[i]) ^ scramble(a + i);
    if (xn297_crc) {
        u16 crc = initial;
        for (int i = lead; i < n; i++)
            crc = crc16_update(crc, frame[i], 8);
        int x = a - XN297_MIN_ADDR + len;
        crc ^= xn297_scramble_enabled ? xn297_crc_xorout_scrambled[x] : xn297_crc_xorout[x];
        frame[n++] = crc >> 8;
        frame[n++] = crc & 0xFF;
    }
    return NRF24L01_WritePayload(frame, (u8)n);
}

// The enhanced frame: after the address a 9-bit packet control field (6-bit
// length, 2-bit identifier, no-acknowledge bit), so everything after it sits
// two bits off the byte boundaries.
u8 XN297_WriteEnhancedPayload(const u8* msg, int len, int noack, u16 crc_xorout)
{
    const int a = xn297_addr_len;
    const int lead = a == XN297_MIN_ADDR;
    int max = XN297_MAX_FRAME - lead - a - 4;
    if (max > XN297_SCRAMBLE_LEN - a - 2)
        max = XN297_SCRAMBLE_LEN - a - 2;
    len = clamp(len, max);
    if (len == 0)
        return NRF24L01_GetStatus();

    u8 frame[XN297_MAX_FRAME];
    int n = 0;
    int k = 0;
    if (lead)
        frame[n++] = PREAMBLE_LEAD;
    for (int i = 0; i < a; i++)
        frame[n++] = xn297_tx_addr[a - 1 - i] ^ scramble(k++);
    frame[n++] = (u8)((len << 1) | (pid >> 1)) ^ scramble(k++);
    frame[n++] = (u8)(((pid & 1) << 7) | ((noack ? 1 : 0) << 6) | (bit_reverse(msg[0]) >> 2)) ^ scramble(k++);
    for (int i = 0; i < len - 1; i++)
        frame[n++] = (u8)((bit_reverse(msg[i]) << 6) | (bit_reverse(msg[i + 1]) >> 2)) ^ scramble(k++);
    u8 last = (u8)(bit_reverse(msg[len - 1]) << 6) ^ (scramble(k) & 0xC0);

    u16 crc = initial;
    for (int i = lead; i < n; i++)
        crc = crc16_update(crc, frame[i], 8);
    crc = crc16_update(crc, last & 0xC0, 2);
    crc ^= crc_xorout;
    frame[n++] = last | (u8)(crc >> 10);
    frame[n++] = (u8)(((crc >> 8) << 6) | ((crc & 0xFF) >> 2));
    frame[n++] = (u8)((crc & 0xFF) << 6);
    u8 status = NRF24L01_WritePayload(frame, (u8)n);
    pid = (pid + 1) & 3;
    return status;
}

u8 XN297_ReadPayload(u8* msg, int len)
{
    len = clamp(len, XN297_SCRAMBLE_LEN - xn297_addr_len < XN297_MAX_FRAME ? XN297_SCRAMBLE_LEN - xn297_addr_len
                                                                           : XN297_MAX_FRAME);
    u8 status = NRF24L01_ReadPayload(msg, (u8)len);
    for (int i = 0; i < len; i++)
        msg[i] = bit_reverse(msg[i] ^ scramble(xn297_addr_len + i));
    return status;
}

int XN297_ReadEnhancedPayload(u8* msg, int len)
{
    const int a = xn297_addr_len;
    int max = XN297_MAX_FRAME - 2;
    if (max > XN297_SCRAMBLE_LEN - a - 2)
        max = XN297_SCRAMBLE_LEN - a - 2;
    len = clamp(len, max);
    u8 raw[XN297_MAX_FRAME];
    NRF24L01_ReadPayload(raw, (u8)(len + 2));
    u8 pcf = raw[0] ^ scramble(a);
    for (int i = 0; i < len; i++) {
        u8 b = (u8)((raw[i + 1] << 2) | (raw[i + 2] >> 6));
        u8 s = xn297_scramble_enabled
                   ? (u8)((xn297_scramble[a + i + 1] << 2) | (xn297_scramble[a + i + 2] >> 6))
                   : 0;
        msg[i] = bit_reverse(b ^ s);
    }
    return pcf >> 1;
}

u8 bit_reverse(u8 b)
{
    b = (u8)((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = (u8)((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = (u8)((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

u16 crc16_update(u16 crc, u8 a, u8 bits)
{
    crc ^= (u16)(a << 8);
    while (bits--)
        crc = (crc & 0x8000) ? (u16)((crc << 1) ^ polynomial) : (u16)(crc << 1);
    return crc;
}

static int clamp_addr_len(int len)
{
    return len > XN297_MAX_ADDR ? XN297_MAX_ADDR : len < XN297_MIN_ADDR ? XN297_MIN_ADDR : len;
}

// The address bytes the caller gave, the rest 0, so a short address is never
// read past its end.
static void copy_addr(u8* dst, const u8* addr, int given, int len)
{
    memset(dst, 0, XN297_MAX_ADDR);
    if (addr && given > 0)
        memcpy(dst, addr, given < len ? given : len);
}

static u8 scramble(int i)
{
    return xn297_scramble_enabled ? xn297_scramble[i] : 0;
}

static int clamp(int len, int max)
{
    return len < 0 ? 0 : len > max ? max : len;
}
