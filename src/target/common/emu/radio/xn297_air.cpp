// XN297 on-air coding for the receivers in the model: scrambling, the bit
// order of the payload, the packet control field of the enhanced frame and
// the CRC-16 with its length-dependent final XOR.
#include "target/common/emu/radio/xn297_air.h"

#include <cstring>

#include "target/common/emu/radio/nrf24l01_model.h"

#define SCRAMBLE_LEN 35
#define XOROUT_LEN 28
#define MAX_STREAM (AIR_MAX_ADDR + AIR_MAX_PAYLOAD)

// The last three bytes of the XN297 preamble; the address follows.
static const u8 PREAMBLE_TAIL[3] = {0x71, 0x0F, 0x55};
static const u16 CRC_POLY = 0x1021;
static const u16 CRC_INIT = 0xB5D2;
static const u8 scramble_table[SCRAMBLE_LEN] = {
    0xE3, 0xB1, 0x4B, 0xEA, 0x85, 0xBC, 0xE5, 0x66, 0x0D, 0xAE, 0x8C, 0x88, 0x12, 0x69, 0xEE, 0x1F, 0xC7, 0x62,
    0x97, 0xD5, 0x0B, 0x79, 0xCA, 0xCC, 0x1B, 0x5D, 0x19, 0x10, 0x24, 0xD3, 0xDC, 0x3F, 0x8E, 0xC5, 0x2F,
};
static const u16 xorout_scrambled[XOROUT_LEN] = {
    0x0000, 0x3448, 0x9BA7, 0x8BBB, 0x85E1, 0x3E8C, 0x451E, 0x18E6, 0x6B24, 0xE7AB, 0x3828, 0x814B, 0xD461, 0xF494,
    0x2503, 0x691D, 0xFE8B, 0x9BA7, 0x8B17, 0x2920, 0x8B5F, 0x61B1, 0xD391, 0x7401, 0x2138, 0x129F, 0xB3A0, 0x2988,
};
static const u16 xorout_plain[XOROUT_LEN] = {
    0x0000, 0x3D5F, 0xA6F1, 0x3A23, 0xAA16, 0x1CAF, 0x62B2, 0xE0EB, 0x0821, 0xBE07, 0x5F1A, 0xAF15, 0x4F0A, 0xAD24,
    0x5E48, 0xED34, 0x068C, 0xF2C9, 0x1852, 0xDF36, 0x129D, 0xB17C, 0xD5F5, 0x70D7, 0xB798, 0x5133, 0x67DB, 0xD94E,
};

static u8 mirror(u8 b);
static u8 sc(const struct Xn297Mode* m, int i);
static u16 crc_bits(u16 crc, u8 byte, int bits);
static int stream_of(const struct AirFrame* f, u8* s);

int XN297AIR_Decode(const struct AirFrame* f, const struct Xn297Mode* m, int len, struct Xn297Packet* out)
{
    const int a = m->addr_len;
    if (f->family != AIR_NRF24L01 || a < 3 || a > 5 || len < 1 || len > XN297AIR_MAX_PAYLOAD ||
        a + len + 2 > SCRAMBLE_LEN)
        return 0;
    u8 s[MAX_STREAM];
    int n = stream_of(f, s);
    int at = -1;
    for (int i = 0; i + 3 <= n && i <= 4; i++) {
        if (memcmp(s + i, PREAMBLE_TAIL, 3) == 0) {
            at = i + 3;
            break;
        }
    }
    if (at < 0)
        return 0;
    const u8* fr = s + at;
    const int avail = n - at;
    memset(out, 0, sizeof(*out));
    out->len = (u8)len;
    if (!m->enhanced) {
        if (avail < a + len + (m->crc ? 2 : 0))
            return 0;
        for (int i = 0; i < a; i++)
            out->addr[a - 1 - i] = fr[i] ^ sc(m, i);
        for (int i = 0; i < len; i++)
            out->payload[i] = mirror(fr[a + i] ^ sc(m, a + i));
        if (m->crc) {
            u16 crc = CRC_INIT;
            for (int i = 0; i < a + len; i++)
                crc = crc_bits(crc, fr[i], 8);
            int x = a - 3 + len;
            if (x >= XOROUT_LEN)
                return 0;
            crc ^= m->scrambled ? xorout_scrambled[x] : xorout_plain[x];
            if (fr[a + len] != (crc >> 8) || fr[a + len + 1] != (crc & 0xFF))
                return 0;
        }
        return 1;
    }
    // Enhanced: 9 control bits after the address shift the payload by two
    // bits; the CRC's 16 bits follow its last two.
    if (avail < a + len + 4)
        return 0;
    u8 plain[MAX_STREAM];
    for (int i = 0; i < a + len + 1; i++)
        plain[i] = fr[i] ^ sc(m, i);
    plain[a + len + 1] = (u8)(fr[a + len + 1] ^ (sc(m, a + len + 1) & 0xC0));
    for (int i = 0; i < a; i++)
        out->addr[a - 1 - i] = plain[i];
    const u8 pcf_hi = plain[a];
    if ((pcf_hi >> 1) != len)
        return 0;
    out->pid = (u8)(((pcf_hi & 1) << 1) | (plain[a + 1] >> 7));
    out->noack = (plain[a + 1] >> 6) & 1;
    for (int i = 0; i < len; i++)
        out->payload[i] = mirror((u8)((plain[a + 1 + i] << 2) | (plain[a + 2 + i] >> 6)));
    u16 crc = CRC_INIT;
    for (int i = 0; i < a + len + 1; i++)
        crc = crc_bits(crc, fr[i], 8);
    crc = crc_bits(crc, fr[a + len + 1] & 0xC0, 2);
    u16 got = (u16)(((fr[a + len + 1] & 0x3F) << 10) | (fr[a + len + 2] << 2) | (fr[a + len + 3] >> 6));
    return got == crc;
}

u32 XN297AIR_Encode(const struct Xn297Packet* p, const struct Xn297Mode* m, u8 ch, u32 rate,
                    struct AirFrame* f)
{
    const int a = m->addr_len < 3 ? 3 : m->addr_len > 5 ? 5 : m->addr_len;
    int len = p->len > XN297AIR_MAX_PAYLOAD ? XN297AIR_MAX_PAYLOAD : p->len;
    if (a + len + 2 > SCRAMBLE_LEN)
        len = SCRAMBLE_LEN - a - 2;
    u8 fr[MAX_STREAM];
    int n = 0;
    for (int i = 0; i < a; i++)
        fr[n++] = p->addr[a - 1 - i] ^ sc(m, i);
    for (int i = 0; i < len; i++)
        fr[n++] = mirror(p->payload[i]) ^ sc(m, a + i);
    if (m->crc) {
        u16 crc = CRC_INIT;
        for (int i = 0; i < n; i++)
            crc = crc_bits(crc, fr[i], 8);
        int x = a - 3 + len;
        crc ^= x < XOROUT_LEN ? (m->scrambled ? xorout_scrambled[x] : xorout_plain[x]) : 0;
        fr[n++] = (u8)(crc >> 8);
        fr[n++] = (u8)crc;
    }
    // The nRF24L01 takes the first bytes after the preamble as its address,
    // the first sent last in its register order.
    memset(f, 0, sizeof(*f));
    f->family = AIR_NRF24L01;
    f->freq_khz = NRFMODEL_Freq(ch);
    f->addr_len = (u8)a;
    for (int i = 0; i < a; i++)
        f->addr[i] = fr[a - 1 - i];
    f->crc_seed = NRFMODEL_CrcSeed(0, 0, rate);
    f->len = (u8)(n - a);
    memcpy(f->data, fr + a, f->len);
    f->power = 7;
    return NRFMODEL_AirTime(rate, a, 0, f->len, 0);
}

int XN297AIR_PreambleAddr(int addr_len, u8* addr)
{
    static const u8 preamble[5] = {0x55, 0x0F, 0x71, 0x0C, 0x00};
    // The nRF24L01's address width follows the XN297 address length; with 3
    // bytes the first preamble byte moves into the payload.
    if (addr_len <= 3) {
        memcpy(addr, preamble + 1, 3);
        return 3;
    }
    int n = addr_len > 5 ? 5 : addr_len;
    memcpy(addr, preamble, n);
    return n;
}

static u8 mirror(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; i++)
        if (b & (1 << i))
            r |= (u8)(0x80 >> i);
    return r;
}

static u8 sc(const struct Xn297Mode* m, int i)
{
    return m->scrambled && i < SCRAMBLE_LEN ? scramble_table[i] : 0;
}

static u16 crc_bits(u16 crc, u8 byte, int bits)
{
    for (int i = 0; i < bits; i++) {
        int top = ((crc >> 15) ^ (byte >> (7 - i))) & 1;
        crc = (u16)(crc << 1);
        if (top)
            crc ^= CRC_POLY;
    }
    return crc;
}

// The bytes in the order they go out: the address as the nRF24L01 sends it
// (its register's last byte first), then the payload.
static int stream_of(const struct AirFrame* f, u8* s)
{
    int n = 0;
    for (int i = f->addr_len - 1; i >= 0; i--)
        s[n++] = f->addr[i];
    for (int i = 0; i < f->len; i++)
        s[n++] = f->data[i];
    return n;
}
