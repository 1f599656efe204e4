#include <gtest/gtest.h>

#include "vesk/version.h"

using vesk::Version;

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    Version expected;
};

} // namespace

TEST(StartupVersion, ParseTable) {
    const ParseCase cases[] = {
        {"0.1.0", true, {0, 1, 0, ""}},
        {"1.2.3-beta", true, {1, 2, 3, "-beta"}},
        {"1.2.3+4", true, {1, 2, 3, "+4"}},
        {"65535.65535.65535", true, {65535, 65535, 65535, ""}},
        {"01.002.0003", true, {1, 2, 3, ""}},
        {"1.2.3-rc.1+build", true, {1, 2, 3, "-rc.1+build"}},
        {"1.2.3-", true, {1, 2, 3, "-"}},
        {"", false, {}},
        {"1.2", false, {}},
        {"1..3", false, {}},
        {"1.2.x", false, {}},
        {"1.2.3x", false, {}},
        {"a.2.3", false, {}},
        {"70000.0.0", false, {}},
        {"0.65536.0", false, {}},
        {"0.0.65536", false, {}},
        {"1.2.", false, {}},
        {".2.3", false, {}},
        {"1.2.-3", false, {}},
        {"-1.2.3", false, {}},
        {"1.2.3.4", false, {}},
        {" 1.2.3", false, {}},
        {"99999999999999999999.0.0", false, {}},
    };
    for (const ParseCase& c : cases) {
        Version out{7, 8, 9, "-keep"};
        ASSERT_EQ(Version::parse(c.text, out), c.ok) << '"' << c.text << '"';
        const Version& want = c.ok ? c.expected : Version{7, 8, 9, "-keep"};
        EXPECT_EQ(out.major, want.major) << c.text;
        EXPECT_EQ(out.minor, want.minor) << c.text;
        EXPECT_EQ(out.patch, want.patch) << c.text;
        EXPECT_EQ(out.suffix, want.suffix) << c.text << (c.ok ? "" : " (a rejected text leaves the output alone)");
    }
}

TEST(StartupVersion, TextRoundTrip) {
    EXPECT_EQ((Version{0, 1, 0, ""}).to_string(), "0.1.0");
    EXPECT_EQ((Version{1, 2, 3, "-beta"}).to_string(), "1.2.3-beta");
    EXPECT_EQ((Version{65535, 0, 12, "+4"}).to_string(), "65535.0.12+4");
    for (const char* text : {"0.1.0", "1.2.3-beta", "10.20.30+x.y"}) {
        Version v;
        ASSERT_TRUE(Version::parse(text, v));
        EXPECT_EQ(v.to_string(), text);
    }
}
