// The source URL policy: only HTTPS pages of the two agency domains, with no tricks getting through.
#include "model/model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
    const char* name;
    std::string url;
    bool allowed;
};

}  // namespace

TEST(SourceUrlPolicy, DecidesEachListedCase)
{
    const UrlCase cases[] = {
        {"feed on a NASA subdomain", "https://www.nasa.gov/news-release/feed/", true},
        {"NOAA feed endpoint", "https://www.noaa.gov/rss.xml", true},
        {"bare domain", "https://nasa.gov", true},
        {"deep subdomain", "https://svs.gsfc.nasa.gov/31285/#media_group_374329", true},
        {"plain http", "http://www.nasa.gov/", false},
        {"domain followed by another domain", "https://nasa.gov.example.com/", false},
        {"longer label ending in the same letters", "https://evilnasa.gov/", false},
        {"allowed domain as user information", "https://nasa.gov@example.com/", false},
        {"user name before the allowed host", "https://user@www.nasa.gov/", false},
        {"user and password", "https://user:secret@www.nasa.gov/", false},
        {"empty user information", "https://@www.nasa.gov/", true},
        {"explicit port 444", "https://www.nasa.gov:444/", false},
        {"explicit port 443", "https://www.nasa.gov:443/", true},
        {"file URL", "file:///c:/test", false},
        {"backslash and at sign", "https://www.nasa.gov\\@example.com/", false},
        {"upper-case host", "https://WWW.NASA.GOV/", true},
        {"upper-case scheme", "HTTPS://www.nasa.gov/", false},
        {"mixed-case scheme", "Https://www.nasa.gov/", false},
        {"other agency domain", "https://www.esa.int/", false},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(isAllowedSourceUrl(c.url), c.allowed) << c.name << ": " << c.url;
}

TEST(SourceUrlPolicy, RefusesHostTricks)
{
    const UrlCase cases[] = {
        {"percent-encoded dot in the host", "https://nasa%2Egov/", false},
        {"percent-encoded at sign in the host", "https://nasa.gov%40example.com/", false},
        {"trailing dot", "https://www.nasa.gov./", false},
        {"IPv6 literal", "https://[::1]/", false},
        {"IPv4 literal", "https://127.0.0.1/", false},
        {"port with letters", "https://www.nasa.gov:443abc/", false},
        {"port past 16 bits", "https://www.nasa.gov:65979/", false},
        {"empty host", "https:///", false},
        {"empty host with path", "https:///nasa.gov/", false},
        {"scheme only", "https://", false},
        {"allowed name only in the fragment", "https://example.com#.nasa.gov", false},
        {"allowed name only in the query", "https://example.com?.nasa.gov", false},
        {"allowed name only in the path", "https://example.com/.nasa.gov", false},
        {"domain as a label prefix", "https://nasa.gov-example.com/", false},
        {"tab inside", "https://www.nasa.gov/\tpath", false},
        {"space inside", "https://www.nasa.gov/a path", false},
        {"line feed inside", "https://www.nasa.gov/\n", false},
        {"carriage return inside", "https://www.nasa.gov/\r", false},
        {"Cyrillic letter in the path", "https://www.nasa.gov/\xD0\x90", false},
        {"Cyrillic letter in the host", "https://\xD0\xB0.nasa.gov/", false},
        {"invalid UTF-8", "https://www.nasa.gov/\xFF", false},
        {"NUL before a foreign suffix", std::string("https://www.nasa.gov\0.example.com/", 34), false},
        {"empty text", "", false},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(isAllowedSourceUrl(c.url), c.allowed) << c.name;
}

TEST(SourceUrlPolicy, LengthLimitIsExactly2048Bytes)
{
    const std::string prefix = "https://www.nasa.gov/";
    const std::string atLimit = prefix + std::string(2048 - prefix.size(), 'a');
    ASSERT_EQ(atLimit.size(), 2048u);
    EXPECT_TRUE(isAllowedSourceUrl(atLimit));
    EXPECT_FALSE(isAllowedSourceUrl(atLimit + "a"));
}

TEST(SourceUrlPolicy, AllowsNonAsciiPathsOutsideTheRefusedBlocks)
{
    EXPECT_TRUE(isAllowedSourceUrl("https://www.nasa.gov/caf\xC3\xA9"));
}
