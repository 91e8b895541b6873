// Fuzz target of the FrSky telemetry decoders: the input is a byte stream fed
// to the S.Port stream parser (each completed frame decoded) and, the same
// bytes, to the hub stream parser. Both must survive any stream and keep
// every index in bounds; the cell sum must stay the sum of the cells.
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "protocol/frsky_common.h"
#include "telemetry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static struct FrskyHub hub;
    static struct SportStream sport;
    static struct HubStream stream;
    memset((void*)&Telemetry, 0, sizeof(Telemetry));
    FRSKY_ResetHub(&hub);
    memset(&sport, 0, sizeof(sport));
    memset(&stream, 0, sizeof(stream));
    // The first byte picks the A2 gain, as the option does (0 .. 2000).
    s32 ad2gain = size ? data[0] * 8 : 100;
    for (size_t i = 0; i < size; i++) {
        const u8* frame = FRSKY_SportByte(&sport, data[i]);
        if (frame)
            FRSKY_ProcessSport(&hub, frame, ad2gain);
        if (sport.count > SPORT_FRAME_LEN)
            abort();
    }
    for (size_t i = 0; i < size; i++)
        FRSKY_HubByte(&stream, &hub, data[i]);
    s32 sum = 0;
    for (int c = 0; c < 6; c++)
        sum += Telemetry.value[TELEM_FRSKY_CELL1 + c];
    if (sum != Telemetry.value[TELEM_FRSKY_ALL_CELL])
        abort();
    return 0;
}
