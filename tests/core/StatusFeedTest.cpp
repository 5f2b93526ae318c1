/*
 * Checks the reading of the status feed, the search for the site a link belongs to, and the
 * sentences shown for the engine's health. Reading is strict for the top-level fields but lenient
 * for the list of sites, where a bad entry is skipped and the others stay. The lookup works on
 * hosts, so the links in its table vary in case, subdomain and form.
 */
#include "StatusFeed.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A parse failure is recorded but doesn't stop the helper, because a fatal assertion can't be used
// in a function that returns a value. Reading then goes on with a null value, so the caller still
// gets a result.
JsonResult<StatusFeedPayload> feed(const char* json) {
    auto v = Json::parse(json);
    EXPECT_TRUE(v.ok()) << json;
    return StatusFeedPayload::fromJson(v.ok() ? v.value() : QJsonValue());
}

}  // namespace

TEST(StatusFeed, PayloadReading) {
    const auto bare = feed(R"({"level":"healthy"})");
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare.value().messageHealthy || bare.value().messageDegraded || bare.value().messageDown ||
                 bare.value().eta);
    EXPECT_TRUE(bare.value().sites.isEmpty());

    // A list of sites with the wrong type counts as empty and doesn't fail the feed.
    for (const char* json :
         {R"({"level":"x","sites":5})", R"({"level":"x","sites":null})", R"({"level":"x","sites":{"a":1}})"}) {
        const auto read = feed(json);
        ASSERT_TRUE(read.ok()) << json;
        EXPECT_TRUE(read.value().sites.isEmpty()) << json;
    }
    // The level is required, and a message or time estimate of the wrong type fails the whole
    // feed.
    for (const char* json :
         {R"({"level":"x","eta":5})", R"({"level":3})", R"({})", R"([])", R"({"level":"x","messageDown":false})"})
        EXPECT_FALSE(feed(json).ok()) << json;

    // Two of the six entries survive. "Odd" has an unknown level, 7 is no object, "NoHosts" lacks
    // its hosts and "BadHost" has a number among them. An empty host list and a null note are both
    // accepted, so "Last" stays.
    const auto mixed = feed(R"({"level":"degraded","eta":"soon","sites":[
        {"name":"Good","hosts":["a.test"],"level":"down","note":"n"},
        {"name":"Odd","hosts":["b.test"],"level":"broken"},
        7,
        {"name":"NoHosts","level":"healthy"},
        {"name":"BadHost","hosts":["c.test",1],"level":"healthy"},
        {"name":"Last","hosts":[],"level":"degraded","note":null}]})");
    ASSERT_TRUE(mixed.ok());
    ASSERT_EQ(mixed.value().sites.size(), 2);
    EXPECT_EQ(mixed.value().sites[0], (SiteStatus{"Good", {"a.test"}, SiteStatus::Level::down, "n"}));
    EXPECT_EQ(mixed.value().sites[1].name, "Last");
    EXPECT_EQ(mixed.value().eta, "soon");

    // Written form reads back the same; sites is written even when empty.
    EXPECT_TRUE(bare.value().toJson().contains("sites"));
    EXPECT_EQ(StatusFeedPayload::fromJson(mixed.value().toJson()).value().toJson(), mixed.value().toJson());
}

TEST(StatusFeed, SiteLookupByHost) {
    StatusFeedPayload p;
    p.level = "healthy";
    p.sites = {
        {"Empty", {}, SiteStatus::Level::down, std::nullopt},
        {"Blank", {""}, SiteStatus::Level::down, std::nullopt},
        {"Tube", {"YouTube.com", "youtu.be"}, SiteStatus::Level::degraded, std::nullopt},
        {"Also", {"www.youtube.com"}, SiteStatus::Level::down, std::nullopt},
        {"Vimeo", {"vimeo.com"}, SiteStatus::Level::healthy, std::nullopt},
    };
    // A listed host also covers its subdomains, but the match has to begin at a dot:
    // "player.vimeo.com" belongs to "vimeo.com", whereas "notyoutube.com" merely ends in the same
    // letters. Blanks around the link are ignored.
    const struct {
        const char* link;
        const char* site;  // nullptr: none
    } cases[] = {
        {"https://www.youtube.com/watch?v=1", "Tube"},
        {"  https://YOUTUBE.COM/x \n", "Tube"},
        {"https://youtu.be/abc", "Tube"},
        {"https://notyoutube.com/", nullptr},
        {"https://player.vimeo.com/v", "Vimeo"},
        {"youtube.com/watch", nullptr},
        {"not a link", nullptr},
        {"", nullptr},
        {"https://example.com./", nullptr},
        {"file:///youtube.com", nullptr},
    };
    for (const auto& c : cases) {
        const auto site = p.siteStatus(QString::fromUtf8(c.link));
        if (c.site)
            EXPECT_EQ(site ? site->name : QString("<none>"), c.site) << c.link;
        else
            EXPECT_FALSE(site) << c.link;
    }
}

TEST(StatusFeed, LevelsAndHealthSentences) {
    EXPECT_EQ(fromRawValue<EngineHealthLevel>("down"), EngineHealthLevel::down);
    EXPECT_EQ(fromRawValue<EngineHealthLevel>("Down"), std::nullopt);
    EXPECT_EQ(fromRawValue<SiteStatus::Level>("degraded"), SiteStatus::Level::degraded);
    EXPECT_EQ(EngineHealth::checking(), (EngineHealth{EngineHealthLevel::healthy, "Checking the video engine…"}));
    EXPECT_EQ(EngineHealth::degraded().copy, "Extraction degraded");
    // The dash and the estimate appear together or not at all.
    EXPECT_EQ(EngineHealth::degraded("2h").copy, "Extraction degraded — ETA 2h");
    EXPECT_EQ(EngineHealth::down().level, EngineHealthLevel::down);
}
