// Test helper: reads back the headless target's radio bus record, one entry
// per chip-select window, so tests can compare register traffic byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common.h"
#include "target/sim/sim.h"

struct SpiWindow {
    u32 ms;
    std::string module;
    std::vector<u8> bytes;
};

typedef std::vector<u8> Bytes;

// Records from construction until Stop().
class SpiRecord {
public:
    SpiRecord()
    {
        char tmpl[] = "/tmp/orvane-spi.XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0)
            close(fd);
        path_ = tmpl;
        EXPECT_EQ(SIM_SpiOn(path_.c_str()), 1);
    }
    ~SpiRecord()
    {
        SIM_SpiOff();
        unlink(path_.c_str());
    }
    std::vector<SpiWindow> Stop()
    {
        SIM_SpiOff();
        std::vector<SpiWindow> windows;
        FILE* fh = fopen(path_.c_str(), "r");
        if (!fh)
            return windows;
        char line[4096];
        while (fgets(line, sizeof(line), fh)) {
            std::istringstream in(line);
            SpiWindow w;
            in >> w.ms >> w.module;
            std::string b;
            while (in >> b)
                w.bytes.push_back((u8)strtoul(b.c_str(), nullptr, 16));
            windows.push_back(w);
        }
        fclose(fh);
        return windows;
    }
    // Only the bytes of each window.
    std::vector<Bytes> StopBytes()
    {
        std::vector<Bytes> out;
        for (auto& w : Stop())
            out.push_back(w.bytes);
        return out;
    }

    // Every line as written, without its line feed.
    std::vector<std::string> StopLines()
    {
        SIM_SpiOff();
        std::vector<std::string> lines;
        FILE* fh = fopen(path_.c_str(), "r");
        if (!fh)
            return lines;
        char line[4096];
        while (fgets(line, sizeof(line), fh)) {
            std::string l = line;
            if (!l.empty() && l.back() == '\n')
                l.pop_back();
            lines.push_back(l);
        }
        fclose(fh);
        return lines;
    }

private:
    std::string path_;
};

// The bytes of each window `op` puts on the bus.
inline std::vector<Bytes> RecordBytes(const std::function<void()>& op)
{
    SpiRecord rec;
    op();
    return rec.StopBytes();
}
