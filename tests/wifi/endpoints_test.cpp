// The camera address of a run: which source wins, and what is refused.
#include "wifi/endpoints.h"

#include <gtest/gtest.h>

using wifi::CameraAddressSources;

// Only four decimal parts from 0 to 255 with single dots between them are accepted. Leading zeros,
// surrounding spaces, hex, host names, IPv6, a port, a prefix length, a sign and empty parts are
// all refused.
TEST(CameraAddress, OnlyDottedDecimalIPv4IsAnAddress)
{
    for (const char* good : {"192.168.1.1", "10.0.0.254", "127.0.0.1", "0.0.0.0", "255.255.255.255"}) {
        EXPECT_TRUE(wifi::IsIPv4Address(good)) << good;
    }
    for (const char* bad :
        {"", "192.168.1", "192.168.1.1.1", "192.168.1.256", "192.168.01.1", " 192.168.1.1", "192.168.1.1 ",
            "0x7f.0.0.1", "camera.local", "::1", "fe80::1", "192.168.1.1:8080", "1.2.3.4/24", "-1.2.3.4", "1..2.3"}) {
        EXPECT_FALSE(wifi::IsIPv4Address(bad)) << bad;
    }
}

// The sources are tried in this order: --camera-address, ZUVA_CAMERA_ADDRESS, the stored address,
// then the built-in default. Each source that is present but not an address adds one refused line
// and is passed over. An empty string counts as present, as in the case with two refused lines.
TEST(CameraAddress, TheNearerTheSourceToTheRunTheStrongerAndABadOneIsPassedOver)
{
    const std::string builtIn = wifi::kCameraAddress;
    const struct {
        CameraAddressSources sources;
        std::string address;
        std::string source;
        size_t refused;
    } cases[] = {
        {{}, builtIn, "the built-in default", 0},
        {{std::nullopt, std::nullopt, "10.0.0.3"}, "10.0.0.3", "the stored camera address", 0},
        {{std::nullopt, "10.0.0.2", "10.0.0.3"}, "10.0.0.2", "ZUVA_CAMERA_ADDRESS", 0},
        {{"10.0.0.1", "10.0.0.2", "10.0.0.3"}, "10.0.0.1", "--camera-address", 0},
        // Refused, each with its line, and the next source used.
        {{"10.0.0", "10.0.0.2", "10.0.0.3"}, "10.0.0.2", "ZUVA_CAMERA_ADDRESS", 1},
        {{"", "router", "10.0.0.3"}, "10.0.0.3", "the stored camera address", 2},
        {{std::nullopt, std::nullopt, "not-an-address"}, builtIn, "the built-in default", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> refused;
        const wifi::CameraAddressChoice choice = wifi::ChooseCameraAddress(c.sources, refused);
        EXPECT_EQ(choice.address, c.address) << c.source;
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(refused.size(), c.refused) << c.source;
    }
    std::vector<std::string> refused;
    // With only a bad --camera-address, one line is refused. That line quotes the value, names the
    // flag and shows the expected form.
    wifi::ChooseCameraAddress({"192.168.1", std::nullopt, std::nullopt}, refused);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0],
        "--camera-address \"192.168.1\" is not an IPv4 address (four numbers from 0 to 255 with dots between, as "
        "192.168.1.1)");
    // Control characters from outside are not passed on to the terminal.
    EXPECT_EQ(wifi::RefusedAddressText("x", "a\x1b[2Jb").find('\x1b'), std::string::npos);
}
