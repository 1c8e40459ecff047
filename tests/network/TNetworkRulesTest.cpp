#include "brvcore/network/TNetworkRules.h"

#include "tests/support/CapturingLogSink.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using namespace TNetworkRules;
using testing::ElementsAre;
using testing::StartsWith;

constexpr auto Allow = NetworkRuleMode::Allow;
constexpr auto Deny = NetworkRuleMode::Deny;

std::vector<TNetworkRule> Rules(NetworkRuleMode mode, const TString& text)
{
    std::vector<TNetworkRule> rules;
    TNetworkRuleEvaluator::fromIPString(mode, text, rules);
    return rules;
}

std::vector<std::string> Texts(const std::vector<TNetworkRule>& rules)
{
    std::vector<std::string> texts(rules.size());
    std::ranges::transform(rules, texts.begin(), [](const TNetworkRule& rule) { return rule.to_string().ToUTF8(); });
    return texts;
}

std::string ParseFailure(const std::string& text)
{
    return "Warning: TNetworkAddress::fromString: " + text + " parse exception " +
           std::generic_category().message(EINVAL);
}

// Python's ipaddress gives the same texts.
TEST(TNetworkAddress, ReadsAndWritesLiterals)
{
    const std::vector<std::pair<const char16_t*, const char*>> rows = {
        {u"0.0.0.0", "0.0.0.0"},
        {u"255.254.1.10", "255.254.1.10"},
        {u"::", "::"},
        {u"2001:0DB8:0000:0000:0001:0000:0000:0001", "2001:db8::1:0:0:1"},
        {u"FE80:0:0:0:1:2:3:4", "fe80::1:2:3:4"},
    };
    for (const auto& [text, expected] : rows)
    {
        const TNetworkAddress address = TNetworkAddress::fromString(text);
        EXPECT_TRUE(address.IsValid());
        EXPECT_EQ(address.to_string().ToUTF8(), expected);
    }
    const TNetworkAddress v4 = TNetworkAddress::fromString(u"10.1.2.3");
    EXPECT_EQ(v4, TNetworkAddress::fromIPv4({10, 1, 2, 3}));
    EXPECT_THAT(v4.GetIPv4(), ElementsAre(10, 1, 2, 3));
    const TNetworkAddress scoped = TNetworkAddress::fromString(u"fe80::c0de%4123456789");
    EXPECT_EQ(scoped.GetScopeId(), 4123456789U);
    EXPECT_EQ(scoped, TNetworkAddress::fromIPv6(scoped.GetIPv6(), 4123456789U));
    EXPECT_EQ(scoped.GetIPv6()[14], 0xC0);
    EXPECT_EQ(scoped.to_string(), u"fe80::c0de%4123456789");
    EXPECT_EQ(TNetworkAddress::fromString(u"fe80::1%lo"), TNetworkAddress::fromString(u"fe80::1%1"));
    EXPECT_EQ(TNetworkAddress::fromString(u"::ffff:10.1.2.3").GetFamily(), AddressFamily::IPv6) << "mapped is not IPv4";
}

TEST(TNetworkAddress, LogsWhatIsNoLiteral)
{
    for (const std::string text : {"", "10.0.0", "10.0.0.256", "010.0.0.1", "10.0.0.0/24", " 10.0.0.1", "0x7f.0.0.1",
             "1:2", "1::2::3", "fe80::1%no-such-interface", "fe80::1%", "fe80::1%2xyz", "fe80::1%1e3", "fe80::1%2%3",
             "fe80::1% 2", "fe80::1%+2", "fe80::1%-2", "2001:db8::1%3x", "fe80::1%4294967298",
             "fe80::1%99999999999999999999", "example.com"})
    {
        const CapturedLog log;
        EXPECT_EQ(TNetworkAddress::fromString(TString::FromUTF8(text)), TNetworkAddress());
        EXPECT_THAT(log.GetMessages(), ElementsAre(ParseFailure(text)));
    }
    EXPECT_FALSE(TNetworkAddress::fromString(TString(std::u16string_view(u"10.0.0.1\0.9", 11))).IsValid());
    EXPECT_FALSE(TNetworkAddress().IsValid());
    EXPECT_NE(TNetworkAddress::fromString(u"0.0.0.0"), TNetworkAddress());
}

TEST(TNetworkAddress, ResolvesNames)
{
    const CapturedLog log;
    const std::vector<TNetworkAddress> local = TNetworkAddress::fromHostname(u"localhost");
    EXPECT_FALSE(local.empty());
    for (const TNetworkAddress& address : local)
    {
        EXPECT_EQ(std::ranges::count(local, address), 1);
        EXPECT_TRUE(address == TNetworkAddress::fromIPv4({127, 0, 0, 1}) || address.to_string() == u"::1");
    }
    EXPECT_THAT(TNetworkAddress::fromHostname(u"10.1.2.3"), ElementsAre(TNetworkAddress::fromIPv4({10, 1, 2, 3})));
    EXPECT_THAT(log.GetMessages(), ElementsAre());

    EXPECT_TRUE(TNetworkAddress::fromHostname(u"no-such-host.invalid").empty());
    EXPECT_TRUE(TNetworkAddress::fromHostname(u"").empty());
    EXPECT_THAT(
        log.GetMessages(), ElementsAre(StartsWith("Warning: TNetworkAddress::fromHostname: no-such-host.invalid "),
                               StartsWith("Warning: TNetworkAddress::fromHostname:  ")));
}

// By Python: start <= address <= end of (version, int(address), scope).
TEST(TNetworkAddressRange, IsInclusiveInTheOrderOfFamilyBytesAndScope)
{
    struct Row
    {
        const char16_t* range;
        const char16_t* address;
        bool isIn;
    };
    const std::vector<Row> rows = {
        {u"10.0.0.1-10.0.0.3", u"10.0.0.0", false},
        {u"10.0.0.1-10.0.0.3", u"10.0.0.1", true},
        {u" 10.0.0.1 - 10.0.0.3 ", u"10.0.0.3", true},
        {u"10.0.0.1-10.0.0.3", u"10.0.0.4", false},
        {u"9.255.255.255-10.0.1.0", u"10.0.0.255", true},
        {u"0.0.0.0-255.255.255.255", u"255.255.255.255", true},
        {u"10.0.0.5-10.0.0.1", u"10.0.0.3", false},
        {u"10.0.0.5-10.0.0.1", u"200.0.0.1", false},
        {u"10.0.0.5-10.0.0.1", u"10.0.0.5", false},
        {u"0.0.0.0-255.255.255.255", u"::1", false},
        {u"0.0.0.0-255.255.255.255", u"::ffff:10.0.0.1", false},
        {u"10.0.0.1-2001:db8::", u"9.0.0.1", false},
        {u"10.0.0.1-2001:db8::", u"11.0.0.1", true},
        {u"10.0.0.1-2001:db8::", u"::", true},
        {u"10.0.0.1-2001:db8::", u"2001:db8::1", false},
        {u"::-10.0.0.1", u"10.0.0.0", false},
        {u"2001:db8::1-2001:db8::3", u"2001:db8::2", true},
        {u"2001:db8::1-2001:db8::3", u"2001:db8::4", false},
        {u"2001:db8::ff-2001:db8::100", u"2001:db8::1", false},
        {u"2001:db8::3-2001:db8::1", u"2001:db8::2", false},
        {u"2001:db8::1:0:0:0-2001:db8::1:0:0:f0", u"2001:db8::1:0:0:f0", true},
        {u"2001:db8::1:0:0:0-2001:db8::1:0:0:f0", u"2001:db8::1:0:0:f1", false},
        {u"2001:db8:0:f:ff::-2001:db8:0:f0:1::", u"2001:db8:0:80:ffff::", true},
        {u"2001:db8:0:ff::-2001:db8:1::", u"2001:db8:0:fe:ffff::", false},
        {u"2001:db8:0:ff::-2001:db8:1::", u"2001:db8:0:ff00::1", true},
        {u"fe80::1%4000000001-fe80::1%4000000003", u"fe80::1%4000000002", true},
        {u"fe80::1%4000000001-fe80::1%4000000003", u"fe80::1", false},
        {u"fe80::1-fe80::2", u"fe80::1%4000000002", true},
        {u"fe80::1", u"fe80::1%4000000002", false},
    };
    for (const Row& row : rows)
    {
        const TNetworkAddressRange range = TNetworkAddressRange::fromString(row.range);
        EXPECT_TRUE(range.IsValid());
        EXPECT_EQ(range.InRange(TNetworkAddress::fromString(row.address)), row.isIn)
            << TString(row.range).ToUTF8() << ": " << TString(row.address).ToUTF8();
    }
    const TNetworkAddress zero = TNetworkAddress::fromIPv4({0, 0, 0, 0});
    EXPECT_FALSE(TNetworkAddressRange::fromAddresses(zero, zero).InRange(TNetworkAddress()));
    EXPECT_FALSE(TNetworkAddressRange::fromAddresses(TNetworkAddress(), zero).InRange(zero));
    EXPECT_FALSE(TNetworkAddressRange().InRange(TNetworkAddress()));
}

TEST(TNetworkAddressRange, ThrowsForMoreThanTwoEnds)
{
    const CapturedLog log;
    std::string message;
    try
    {
        TNetworkAddressRange::fromString(u"10.0.0.1-10.0.0.2-10.0.0.3");
    }
    catch (const std::invalid_argument& exception)
    {
        message = exception.what();
    }
    EXPECT_THAT(message, testing::HasSubstr("10.0.0.1-10.0.0.2-10.0.0.3"));
    EXPECT_THAT(log.GetMessages(), ElementsAre("Error: TNetworkAddressRange::fromString: " + message));
    EXPECT_FALSE(TNetworkAddressRange::fromString(u"10.0.0.1-").IsValid()) << "one bad end";
}

TEST(TNetworkAddressRange, KeepsPasswordsOutOfTheLog)
{
    const CapturedLog log;
    EXPECT_FALSE(TNetworkAddressRange::fromString(u"https://user:se-cret@h/").IsValid());
    EXPECT_THAT(log.GetMessages(), ElementsAre(ParseFailure("https://h/")));
}

TEST(TNetworkRuleEvaluator, ReadsLists)
{
    const CapturedLog log;
    std::vector<TNetworkRule> rules =
        Rules(Deny, u" 10.0.0.1 - 10.0.0.255 ,10.0.0.0/24,,10.0.0.9-10.0.0.1, 2001:db8::1");
    TNetworkRuleEvaluator::fromIPString(Allow, u"1.2.3.4", rules);
    TNetworkRuleEvaluator::fromIPString(Allow, u" ", rules);
    TNetworkRuleEvaluator::fromIPString(Allow, u"https://user:se-cret@h/,https://user:cut,user@h", rules);
    EXPECT_THAT(Texts(rules), ElementsAre("DENY [10.0.0.1 - 10.0.0.255]", "DENY [10.0.0.9 - 10.0.0.1]",
                                  "DENY [2001:db8::1 - 2001:db8::1]", "ALLOW [1.2.3.4 - 1.2.3.4]"));
    const std::string invalid = "Warning: TNetworkRuleEvaluator::fromIPString: InValid range ";
    EXPECT_THAT(
        log.GetMessages(), ElementsAre(ParseFailure("10.0.0.0/24"), invalid + "10.0.0.0/24", ParseFailure(""), invalid,
                               invalid + "https://h/", invalid + "https://", ParseFailure("h"), invalid + "h"));
    EXPECT_TRUE(Rules(Deny, u"1-2-3").empty());
}

TEST(TNetworkRuleEvaluator, ReadsHostLists)
{
    const CapturedLog log;
    std::vector<TNetworkRule> rules;
    TNetworkRuleEvaluator::fromHostString(Deny,
        u"10.0.0.7, https://u:pw@[2001:db8::1]:8443/x ,::1,http://u:pw@/,,http://u:cut,u@10.0.0.8/,b\u00FCcher.de",
        rules);
    EXPECT_THAT(Texts(rules), ElementsAre("DENY [10.0.0.7 - 10.0.0.7]", "DENY [2001:db8::1 - 2001:db8::1]",
                                  "DENY [::1 - ::1]", "DENY [10.0.0.8 - 10.0.0.8]"));
    const std::string invalid = "Warning: TNetworkRuleEvaluator::fromHostString: InValid range ";
    EXPECT_THAT(log.GetMessages(),
        ElementsAre(invalid + "http:///", invalid, invalid + "http://", invalid + "b\303\274cher.de"));
}

TEST(TNetworkRuleEvaluator, ParsesHosts)
{
    const std::vector<std::pair<const char16_t*, const char16_t*>> rows = {
        {u"", u""},
        {u"example.com", u"example.com"},
        {u" example.com:8080/x ", u"example.com"},
        {u"ftp://user:pw@example.com/a?b#c", u"example.com"},
        {u"https://[2001:db8::1]:8443/", u"2001:db8::1"},
        {u"[::1]", u"::1"},
        {u"fe80::1%eth0", u"fe80::1%eth0"},
        {u"https://[fe80::1%25eth0]/", u"fe80::1%eth0"},
        {u"http://a b/", u""},
    };
    for (const auto& [text, host] : rows)
        EXPECT_EQ(TNetworkRuleEvaluator::parseHost(text), host) << TString(text).ToUTF8();
}

TEST(TNetworkRuleEvaluator, FirstMatchDecides)
{
    struct Row
    {
        std::vector<TNetworkRule> black;
        std::vector<TNetworkRule> white;
        std::vector<TNetworkRule> bypass;
        bool isPassed;
        std::vector<std::string> log;
    };
    const auto line = [](const std::string& text) { return "Info: TNetworkRuleEvaluator::isPassed: " + text; };
    const auto network = [](NetworkRuleMode mode) { return Rules(mode, u"10.0.0.7,10.0.0.1-10.0.0.255,10.0.0.9"); };
    const auto other = [](NetworkRuleMode mode) { return Rules(mode, u"11.0.0.1"); };
    const std::string denied = line("false, address 10.0.0.9 is in BlackList DENY [10.0.0.1 - 10.0.0.255]");
    const std::string allowed = line("true, address 10.0.0.9 is in WhiteList ALLOW [10.0.0.1 - 10.0.0.255]");
    const std::string empty = line("true, whitelist is empty");
    const std::string no = line("false, address is denied");
    const std::vector<Row> rows = {
        {{}, {}, {}, true, {empty}},
        {network(Deny), {}, network(Allow), true, {}},
        {network(Deny), network(Allow), network(Deny), false, {denied}},
        {network(Deny), {}, other(Allow), false, {denied}},
        {network(Allow), {}, {}, true, {empty}},
        {other(Deny), network(Allow), {}, true, {allowed}},
        {{}, other(Allow), {}, false, {no}},
        {{}, network(Deny), {}, false, {no}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        const CapturedLog log;
        const TNetworkAddress address = TNetworkAddress::fromIPv4({10, 0, 0, 9});
        EXPECT_EQ(
            TNetworkRuleEvaluator::isPassed(address, rows[i].black, rows[i].white, rows[i].bypass), rows[i].isPassed);
        EXPECT_EQ(log.GetMessages(), rows[i].log);
    }
    const CapturedLog log;
    EXPECT_FALSE(TNetworkRuleEvaluator::isPassed(TNetworkAddress(), {}, {}, network(Allow)));
    EXPECT_THAT(log.GetMessages(), ElementsAre("Error: TNetworkRuleEvaluator::isPassed: false, addr is invalid"));
}

}   // namespace
