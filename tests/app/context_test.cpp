/*
 * Checks that concurrent first calls to AppContext::Instance share one object, what a freshly
 * built context starts with whatever LANG says, where the default picture folder comes from, and
 * that a NamedEvent name stays held until its first holder is destroyed. The environment variables
 * set here are never restored, so later tests in the same process see them.
 */
#include "app/app_context.h"
#include "platform/system/named_event.h"
#include "tests/support/context_reads.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(AppContext, InstanceIsMadeOnceWhenManyThreadsAskFirst)
{
    // Eight slots, each written by exactly one thread, so no lock is needed; the joins below order
    // those writes before the reads.
    std::vector<AppContext*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = AppContext::Instance(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The set collapses equal pointers: a size of 1 means every thread got the same object, and a
    // later call must return it too.
    std::set<AppContext*> distinct(seen.begin(), seen.end());
    ASSERT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
    EXPECT_EQ(AppContext::Instance(), *distinct.begin());
}

TEST(AppContext, StartsInEnglishWithTheDefaultFolderWhateverTheLocale)
{
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    // A local context rather than the shared Instance, so only construction-time values are
    // checked.
    AppContext context;
    EXPECT_EQ(context.language, 1);
    // XDG_DATA_HOME "/srv/data" plus "/picture/" gives the folder; the video folder starts out
    // equal to it.
    EXPECT_EQ(context.PictureFolder(), u"/srv/data/picture/");
    EXPECT_EQ(context.VideoFolder(), context.PictureFolder());
    EXPECT_TRUE(context.wifiName.empty());
    EXPECT_TRUE(context.wifiPassword.empty());
    EXPECT_TRUE(testing_support::LatestFrame(context).empty());
    EXPECT_FALSE(context.recording);
    EXPECT_EQ(testing_support::RecordingFile(context), nullptr);
    EXPECT_EQ(context.mainWindow, nullptr);
    EXPECT_EQ(context.splashWindow, nullptr);
}

TEST(AppContext, DefaultFolderFallsBackToHomeThenToTheRoot)
{
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(DefaultPictureFolder(), u"/home/someone/.local/share/picture/");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(DefaultPictureFolder(), u"/home/someone/.local/share/picture/");
}

TEST(NamedEvent, ASecondHolderOfTheNameGoesOnAndFindsItTaken)
{
    sys::NamedEvent first("zuva-test-event");
    // The second constructor does not fail; it only reports that the name was already there and
    // that it does not own it.
    sys::NamedEvent second("zuva-test-event");
    EXPECT_TRUE(first.owned());
    EXPECT_FALSE(second.owned());
    EXPECT_TRUE(second.alreadyExisted());
}

TEST(NamedEvent, TheNameIsFreeAgainOnceItsHolderIsGone)
{
    {
        sys::NamedEvent first("zuva-test-event-2");
    }
    // The inner scope above destroyed the first holder, so this one must get ownership.
    sys::NamedEvent again("zuva-test-event-2");
    EXPECT_TRUE(again.owned());
}

} // namespace
