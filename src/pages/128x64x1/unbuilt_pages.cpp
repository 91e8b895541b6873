// Pages whose content is still to be written: each shows only its title, so
// every menu can already be walked and left. A page that gets its own source
// file leaves this one. No state.
#include "pages/128x64x1/pages.h"

static void title_only(enum PageID id);

void PAGE_TxConfigureInit(int page)
{
    title_only(PAGEID_TXCFG);
}

void PAGE_LanguageInit(int page)
{
    title_only(PAGEID_LANGUAGE);
}

void PAGE_CalibInit(int page)
{
    title_only(PAGEID_CALIB);
}

static void title_only(enum PageID id)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(id));
}
