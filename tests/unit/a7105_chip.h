// Test helper: an A7105 that answers register reads from a table and FIFO
// reads from a receive buffer, through the emulated bus's reply hook, plus the
// helpers that pick packets and register writes out of a bus record.
#pragma once

#include <cstring>
#include <vector>

#include "common.h"
#include "protocol/spi/a7105.h"
#include "spi_record.h"
#include "target/common/emu/emu.h"

struct FakeA7105 {
    u8 regs[0x40];
    u8 fifo[64];
    int read_ptr;
};
inline FakeA7105 a7105_chip;

inline u8 fake_a7105(int module, int index, u8 first, u8 sent)
{
    (void)sent;
    if (module != A7105)
        return 0;
    if (index == 0) {
        if (first == A7105_RST_RDPTR)
            a7105_chip.read_ptr = 0;
        return 0;
    }
    if (!(first & 0x40))
        return 0;
    u8 reg = first & 0x3F;
    if (reg == A7105_05_FIFO_DATA)
        return a7105_chip.read_ptr < (int)sizeof(a7105_chip.fifo) ? a7105_chip.fifo[a7105_chip.read_ptr++] : 0;
    return a7105_chip.regs[reg];
}

inline void fake_a7105_on()
{
    memset(&a7105_chip, 0, sizeof(a7105_chip));
    EMU_SetSpiReply(fake_a7105);
}

// Packets loaded into the FIFO (after the write-pointer reset and the FIFO
// address) and the chip channel each went out on.
struct A7105Packet {
    Bytes data;
    u8 channel;
    u32 ms;
};

inline std::vector<A7105Packet> a7105_packets(const std::vector<SpiWindow>& windows)
{
    std::vector<A7105Packet> out;
    for (size_t i = 0; i + 1 < windows.size(); i++) {
        const Bytes& b = windows[i].bytes;
        if (windows[i].module != "A7105" || b.size() < 3 || b[0] != A7105_RST_WRPTR || b[1] != A7105_05_FIFO_DATA)
            continue;
        const Bytes& ch = windows[i + 1].bytes;
        u8 channel = ch.size() == 2 && ch[0] == A7105_0F_PLL_I ? ch[1] : 0xFF;
        out.push_back({Bytes(b.begin() + 2, b.end()), channel, windows[i].ms});
    }
    return out;
}

// The values written to one register, in order.
inline std::vector<u8> a7105_writes(const std::vector<SpiWindow>& windows, u8 reg)
{
    std::vector<u8> out;
    for (auto& w : windows)
        if (w.module == "A7105" && w.bytes.size() == 2 && w.bytes[0] == reg)
            out.push_back(w.bytes[1]);
    return out;
}
