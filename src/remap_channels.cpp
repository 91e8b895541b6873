// Channel-order remapping of the current model: mixer destinations, limits,
// templates, safety entries and datalog bits of outputs 1-5 move together, and
// trims, timers and layout elements that name those outputs follow them.
// Holds no state between calls.
#include "remap_channels.h"

#include <cstring>

#include "datalog.h"
#include "mixer.h"
#include "model.h"
#include "protocol/interface.h"

static_assert(PROTO_MAP_LEN == REMAP_CHANNELS, "channel-order lists hold five entries");

static void map_inp(const unsigned* chmap, u8* val, unsigned base);
static int dlog_bit(const struct datalog* d, unsigned idx);
static void set_dlog_bit(struct datalog* d, unsigned idx, int on);

// Model.protocol must already be the new protocol when this is called, because the target order is
// looked up from it; `oldmap` is the order the model is still in.
void RemapChannelsForProtocol(const u8* oldmap)
{
    const u8* newmap = (unsigned)Model.protocol < PROTOCOL_COUNT ? ProtocolChannelMap[Model.protocol] : nullptr;
    if (!oldmap || !newmap || oldmap == newmap || memcmp(oldmap, newmap, REMAP_CHANNELS) == 0)
        return;
    unsigned chmap[REMAP_CHANNELS];
    // chmap[k] is the new place of old output k. With oldmap {1,2,3,4,5} and newmap {3,1,2,4,5} it
    // becomes {1,2,0,3,4}. An input missing from newmap keeps its place.
    for (unsigned k = 0; k < REMAP_CHANNELS; k++) {
        chmap[k] = k;
        for (unsigned j = 0; j < REMAP_CHANNELS; j++) {
            if (newmap[j] == oldmap[k]) {
                chmap[k] = j;
                break;
            }
        }
    }
    // The list ends at the first mixer without a source. Destinations from REMAP_CHANNELS up stay
    // as they are.
    for (unsigned i = 0; i < NUM_MIXERS && MIXER_SRC(Model.mixers[i].src); i++)
        if (Model.mixers[i].dest < REMAP_CHANNELS)
            Model.mixers[i].dest = (u8)chmap[Model.mixers[i].dest];

    // Moves read from these copies, since writing in place would overwrite entries not yet moved:
    // with 0 to 1 and 1 to 0, output 1 would be lost.
    u8 templates[NUM_CHANNELS];
    struct Limit limits[NUM_OUT_CHANNELS];
    u8 safety[NUM_SOURCES + 1];
    struct datalog dlog;
    memcpy(templates, Model.templates, sizeof(templates));
    memcpy(limits, Model.limits, sizeof(limits));
    memcpy(safety, Model.safety, sizeof(safety));
    dlog = Model.datalog;
    for (unsigned k = 0; k < REMAP_CHANNELS; k++) {
        unsigned j = chmap[k];
        Model.templates[j] = templates[k];
        Model.limits[j] = limits[k];
        // Safety entries are indexed by source number, not by channel, hence the offset to the
        // first output.
        Model.safety[SRC_FIRST_OUTPUT + j] = safety[SRC_FIRST_OUTPUT + k];
        set_dlog_bit(&Model.datalog, DLOG_CHANNELS + j, dlog_bit(&dlog, DLOG_CHANNELS + k));
    }

    for (unsigned i = 0; i < NUM_TRIMS; i++) {
        map_inp(chmap, &Model.trims[i].src, SRC_FIRST_OUTPUT);
        map_inp(chmap, &Model.trims[i].sw, SRC_FIRST_OUTPUT);
    }
    for (unsigned i = 0; i < NUM_TIMERS; i++) {
        map_inp(chmap, &Model.timer[i].src, SRC_FIRST_OUTPUT);
        map_inp(chmap, &Model.timer[i].resetsrc, SRC_FIRST_OUTPUT);
    }
    for (unsigned i = 0; i < NUM_LAYOUT_ELEMS; i++) {
        struct elem* e = &Model.pagecfg2.elem[i];
        // Element types number their sources from different bases, so each passes the value its
        // first output has; other types are left alone.
        switch (ELEM_TYPE(e)) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: map_inp(chmap, &e->src, BOX_SRC_FIRST_CHAN); break;
        case ELEM_TOGGLE: map_inp(chmap, &e->src, SRC_FIRST_OUTPUT); break;
        case ELEM_BAR: map_inp(chmap, &e->src, SRC_FIRST_OUTPUT - BAR_SOURCE_SHIFT); break;
        default: break;
        }
    }
    MIXER_SetMixers(nullptr, 0);
}

// A reference to output base + k (k < 5, without the inversion bit) follows
// its channel.
static void map_inp(const unsigned* chmap, u8* val, unsigned base)
{
    // Values outside the five outputs stay unchanged. With chmap[2] = 0, base + 2 becomes base.
    if (*val >= base && *val < base + REMAP_CHANNELS)
        *val = (u8)(base + chmap[*val - base]);
}

// Sources are packed eight to a byte, lowest bit first: idx 11 is bit 3 of byte 1.
static int dlog_bit(const struct datalog* d, unsigned idx)
{
    return (d->source[idx / 8] >> (idx % 8)) & 1;
}

static void set_dlog_bit(struct datalog* d, unsigned idx, int on)
{
    if (on)
        d->source[idx / 8] |= (u8)(1 << (idx % 8));
    else
        d->source[idx / 8] &= (u8)~(1 << (idx % 8));
}
