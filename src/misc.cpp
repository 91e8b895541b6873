// Shared utilities used by every subsystem. Owns the scratch text `tempstring`
// and the default random state `rand_seed`.
#include "misc.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "buttons.h"
#include "hal.h"

static const u32 CRC_POLY = 0xEDB88320u;

// The CRC of every byte value, so that a byte takes one lookup instead of
// eight shifts.
struct CrcTable {
    u32 of[256];
    constexpr CrcTable() : of()
    {
        for (u32 b = 0; b < 256; b++) {
            u32 crc = b;
            for (int bit = 0; bit < 8; bit++)
                crc = (crc >> 1) ^ ((crc & 1) ? CRC_POLY : 0);
            of[b] = crc;
        }
    }
};
static constexpr CrcTable crc_table;

char tempstring[TEMPSTRINGLENGTH];
u32 rand_seed = RAND_SEED_INIT;

static void wait_button(int press, const char* word);

u32 Crc(const void* buffer, u32 size)
{
    const u8* p = (const u8*)buffer;
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < size; i++)
        crc = (crc >> 8) ^ crc_table.of[(crc ^ p[i]) & 0xff];
    return ~crc;
}

const char* utf8_to_u32(const char* str, u32* ch)
{
    u8 b0 = (u8)*str;
    unsigned len;
    if (b0 < 0x80)
        len = 1;
    else if ((b0 & 0xE0) == 0xC0)
        len = 2;
    else if ((b0 & 0xF0) == 0xE0)
        len = 3;
    else if ((b0 & 0xF8) == 0xF0)
        len = 4;
    else if ((b0 & 0xFC) == 0xF8)
        len = 5;
    else if ((b0 & 0xFE) == 0xFC)
        len = 6;
    else
        return nullptr;
    // Payload of the first byte: 7 bits for one byte, else 7 - len bits.
    u32 value = (len == 1) ? b0 : (b0 & ((1u << (7 - len)) - 1));
    str++;
    for (unsigned i = 1; i < len; i++) {
        // A terminator cannot be a continuation byte: stop before it so nothing
        // past the end of the text is read.
        if (*str == 0)
            break;
        value = (value << 6) | ((u8)*str & 0x3F);
        str++;
    }
    *ch = value;
    return str;
}

size_t strlcpy(char* dst, const char* src, size_t bufsize)
{
    size_t len = strlen(src);
    if (bufsize > 0) {
        size_t n = len < bufsize - 1 ? len : bufsize - 1;
        memcpy(dst, src, n);
        dst[n] = 0;
    }
    return len;
}

void tempstring_cpy(const char* src)
{
    strlcpy(tempstring, src, sizeof(tempstring));
}

int exact_atoi(const char* str)
{
    char* end;
    long value = strtol(str, &end, 10);
    if (end == str || *end != 0)
        return 0;
    if (value > INT_MAX || value < INT_MIN)
        return 0;
    return (int)value;
}

void update_lfsr(uint32_t* lfsr, uint8_t b)
{
    for (int i = 0; i < 8; i++) {
        u32 bit = (b >> i) & 1;
        *lfsr = (*lfsr >> 1) ^ ((*lfsr & 1) ? LFSR_FEEDBACK : 0) ^ ~(bit << LFSR_INTAP);
    }
}

u32 rand32_r(u32* seed, u8 update)
{
    if (!seed)
        seed = &rand_seed;
    update_lfsr(seed, update);
    return *seed;
}

u32 rand32()
{
    return rand32_r(nullptr, 0);
}

int fexists(const char* file)
{
    FILE* fh = FS_Open(file, "r");
    if (!fh)
        return 0;
    fclose(fh);
    return 1;
}

int plain_file_name(const char* name)
{
    if (!strchr(name, '/') && !strchr(name, '\\') && !strstr(name, ".."))
        return 1;
    tfp_printf("Refused file name: %s\n", name);
    return 0;
}

void wait_press()
{
    wait_button(1, "Press");
}

void wait_release()
{
    wait_button(0, "Release");
}

// Waits in the hardware layer's idle step, as the main loop does, rather than
// spinning. The main loop is held meanwhile, so the tick's flags are taken
// here (the idle step would return at once while one is set) and the
// 100 ms flag is handed back at the end for the main loop's next pass.
static void wait_button(int press, const char* word)
{
    tfp_printf("Wait %s\n", word);
    u8 held_flags = 0;
    for (;;) {
        CLOCK_ResetWatchdog();
        int held = (ScanButtons() & CHAN_ButtonMask(BUT_ENTER)) != 0;
        if (held == press)
            break;
        if (PWR_CheckPowerSwitch())
            PWR_Shutdown();
        held_flags |= __atomic_exchange_n(&priority_ready, 0, __ATOMIC_SEQ_CST);
        PWR_Sleep();
    }
    __atomic_or_fetch(&priority_ready, held_flags & (1 << LOW_PRIORITY), __ATOMIC_SEQ_CST);
    tfp_printf("%sed\n", word);
}
