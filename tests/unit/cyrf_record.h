// Test helper: the packets a CYRF6936 protocol loaded into the transmit buffer
// and the RF channel set last before each, picked out of a bus record.
#pragma once

#include <vector>

#include "protocol/spi/cyrf6936.h"
#include "spi_record.h"

struct CyrfPacket {
    Bytes data;
    u8 channel;
    u32 ms;
};

inline std::vector<CyrfPacket> cyrf_packets(const std::vector<SpiWindow>& windows)
{
    std::vector<CyrfPacket> out;
    u8 channel = 0xFF;
    for (auto& w : windows) {
        if (w.module != "CYRF6936" || w.bytes.empty())
            continue;
        if (w.bytes.size() == 2 && w.bytes[0] == (0x80 | CYRF_00_CHANNEL))
            channel = w.bytes[1];
        else if (w.bytes.size() > 1 && w.bytes[0] == (0x80 | CYRF_20_TX_BUFFER))
            out.push_back({Bytes(w.bytes.begin() + 1, w.bytes.end()), channel, w.ms});
    }
    return out;
}

// The values written to one register, in order.
inline std::vector<u8> cyrf_writes(const std::vector<SpiWindow>& windows, u8 reg)
{
    std::vector<u8> out;
    for (auto& w : windows)
        if (w.module == "CYRF6936" && w.bytes.size() == 2 && w.bytes[0] == (0x80 | reg))
            out.push_back(w.bytes[1]);
    return out;
}
