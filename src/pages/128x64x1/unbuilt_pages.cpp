// Pages whose content is still to be written: each shows only its title, so
// every menu can already be walked and left. A page that gets its own source
// file leaves this one. No state.
#include "pages/128x64x1/pages.h"

static void title_only(enum PageID id);

void PAGE_ReverseInit(int page)
{
    title_only(PAGEID_REVERSE);
}

void PAGE_DrExpInit(int page)
{
    title_only(PAGEID_DREXP);
}

void PAGE_SubtrimInit(int page)
{
    title_only(PAGEID_SUBTRIM);
}

void PAGE_TravelAdjInit(int page)
{
    title_only(PAGEID_TRAVELADJ);
}

void PAGE_ThroCurvesInit(int page)
{
    title_only(PAGEID_THROCURVES);
}

void PAGE_PitCurvesInit(int page)
{
    title_only(PAGEID_PITCURVES);
}

void PAGE_ThroHoldInit(int page)
{
    title_only(PAGEID_THROHOLD);
}

void PAGE_GyroSenseInit(int page)
{
    title_only(PAGEID_GYROSENSE);
}

void PAGE_SwashInit(int page)
{
    title_only(PAGEID_SWASH);
}

void PAGE_FailSafeInit(int page)
{
    title_only(PAGEID_FAILSAFE);
}

void PAGE_SwitchAssignInit(int page)
{
    title_only(PAGEID_SWITCHASSIGN);
}

void PAGE_VoiceconfigInit(int page)
{
    title_only(PAGEID_VOICECFG);
}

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

void PAGE_DrExpCurvesEvent() {}
void PAGE_CurvesEvent() {}

static void title_only(enum PageID id)
{
    PAGE_SetModal(0);
    PAGE_RemoveAllObjects();
    PAGE_ShowHeader(PAGE_GetName(id));
}
