// The start-up page: the picture and version line, the delay, and leaving it
// with any button.
#include "page_util.h"

namespace {

class Splash : public PageTest {};

TEST_F(Splash, AnyButtonGoesToTheMainPage)
{
    Transmitter.splash_delay = 30;
    Start();
    EXPECT_EQ(PAGEID_SPLASH, PAGE_GetID());
    Press(BUT_LEFT);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(Splash, ShowsThePictureForTheDelay)
{
    Transmitter.splash_delay = 5;   // tenths of a second
    Start();
    screen::ExpectScreen("splash");
    Tick(5);
    EXPECT_EQ(PAGEID_SPLASH, PAGE_GetID());
    Tick(2);
    EXPECT_EQ(PAGEID_MAIN, PAGE_GetID());
}

TEST_F(Splash, MissingPictureLeavesTheVersionLine)
{
    ASSERT_EQ(0, remove("media/splash.bmp"));
    Transmitter.splash_delay = 30;
    Start();
    EXPECT_FALSE(gui_objs.u.splash.splash_image.header.flags & OBJFLAG_USED);
    EXPECT_TRUE(gui_objs.u.splash.version.header.flags & OBJFLAG_USED);
}

}  // namespace
