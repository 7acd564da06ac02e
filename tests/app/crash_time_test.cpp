/*
 * Tests the dump-time helpers: after PrepareLocalTime for the current TZ, SignalSafeLocalTime must
 * match localtime_r field by field over a year in several zones, and CrashDumpName must spell a
 * LocalTime as the fixed-width dump file name.
 */
#include "app/crash_dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The handler's clock against the C library's for zones with and without
// daylight saving, north and south, and a half-hour offset: every few hours
// over the coming year, and around each change.
TEST(CrashDumpTime, LocalTimeMatchesTheCLibraryOverTheComingYear)
{
    // POSIX TZ rules, so no zone database is needed; "<-0330>3:30" is a fixed 3:30 west of UTC
    // with no daylight saving.
    const char* zones[] = {
        "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "AEST-10AEDT,M10.1.0,M4.1.0/3", "<-0330>3:30", "EST5EDT,M3.2.0,M11.1.0"};
    // Restored at the end; an empty saved value is treated as TZ having been unset.
    const std::string saved = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        // Runs after every TZ change and before the signal-safe clock is read.
        sys::PrepareLocalTime();
        const time_t now = ::time(nullptr);
        // The extra 17 s makes the samples drift across minutes and seconds instead of always
        // landing on the same time.
        constexpr time_t kStep = 3 * 3600 + 17;
        int mismatches = 0;
        auto check = [&](time_t t) {
            struct tm want { };
            ::localtime_r(&t, &want);
            const sys::LocalTime got = sys::SignalSafeLocalTime(t);
            // Only the first three mismatches per zone are reported, so one bad zone cannot flood
            // the output.
            if (mismatches < 3
                && (got.year != want.tm_year + 1900 || got.month != want.tm_mon + 1 || got.day != want.tm_mday
                    || got.hour != want.tm_hour || got.minute != want.tm_min || got.second != want.tm_sec)) {
                ADD_FAILURE() << "at " << t << ": " << got.year << "-" << got.month << "-" << got.day << " " << got.hour
                              << ":" << got.minute << ":" << got.second;
                ++mismatches;
            }
            // The C library's offset from UTC, which the caller uses to find changes between
            // samples.
            return want.tm_gmtoff;
        };
        long offset = check(now);
        // About 360 days in steps of 10817 s, roughly 2875 samples per zone.
        for (time_t t = now + kStep; t < now + 360 * 86400; t += kStep) {
            const long next = check(t);
            // The change lies in (t - kStep, t], so every second in between is checked, 10816
            // extra checks, and the exact switching second is compared.
            if (next != offset) {
                // A change since the last sample: every second around it.
                for (time_t s = t - kStep + 1; s < t; ++s) {
                    check(s);
                }
            }
            offset = next;
        }
    }
    if (saved.empty()) {
        ::unsetenv("TZ");
    } else {
        ::setenv("TZ", saved.c_str(), 1);
    }
    ::tzset();
}

TEST(CrashDumpTime, NameCarriesTheLocalTimeToTheSecond)
{
    struct Case {
        sys::LocalTime time;
        const char* name;
    } cases[] = {
        {{2021, 3, 3, 14, 5, 9}, "ZUVA_Dump_v1.0-20210303-140509.dmp"},
        {{1999, 12, 31, 23, 59, 59}, "ZUVA_Dump_v1.0-19991231-235959.dmp"},
        {{2100, 1, 1, 0, 0, 0}, "ZUVA_Dump_v1.0-21000101-000000.dmp"},
    };
    for (const Case& c : cases) {
        char name[64];
        // Fields are two-digit padded: midnight on 2100-01-01 gives 000000 and 21000101.
        CrashDumpName(c.time, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
}

} // namespace
