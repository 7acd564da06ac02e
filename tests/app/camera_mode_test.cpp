#include "app/camera_mode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr CameraMode kNone = CameraMode::None;
constexpr CameraMode kUsb = CameraMode::Usb;
constexpr CameraMode kWifi = CameraMode::Wifi;

const char* Name(CameraMode mode)
{
    return mode == kUsb ? "USB" : mode == kWifi ? "WiFi" : "none";
}

// What happened, as the session and the workers report it; the answer is the
// transition's result (false for those that have none).
struct Event {
    const char* what;
    std::function<bool(CameraModeMachine&)> report;
};

// The presence rule with the probes answering as listed (one answer each)
// and what answers being the camera or not.
Event Presence(std::vector<bool> answers, bool camera)
{
    return {"presence", [answers, camera](CameraModeMachine& modes) {
                size_t probes = 0;
                return modes.settleWifiPresence(
                    [&] { return probes < answers.size() && answers[probes++]; }, [camera] { return camera; });
            }};
}

const Event kLaunchNoUsb {"launch, no USB", [](CameraModeMachine& m) { return m.usbAtLaunch(0); }};
const Event kLaunchUsb {"launch, 2 USB", [](CameraModeMachine& m) { return m.usbAtLaunch(2); }};
const Event kListedNone {"USB listed, none", [](CameraModeMachine& m) { return m.usbListed(0); }};
const Event kListedOne {"USB listed, one", [](CameraModeMachine& m) { return m.usbListed(1); }};
const Event kNotChosen {"USB not chosen", [](CameraModeMachine& m) {
                            m.usbNotChosen(false);
                            return false;
                        }};
const Event kNotChosenStreaming {"USB not chosen, one streams", [](CameraModeMachine& m) {
                                     m.usbNotChosen(true);
                                     return false;
                                 }};
// The result: the mode before was the WiFi camera's (it is to be left).
const Event kChosen {"USB chosen", [](CameraModeMachine& m) { return m.usbChosen() == kWifi; }};
const Event kOpenFailed {"USB open failed", [](CameraModeMachine& m) {
                             m.usbOpenFailed();
                             return false;
                         }};
const Event kUsbLost {"USB lost", [](CameraModeMachine& m) { return m.usbLost(); }};
const Event kAddress {"address changed", [](CameraModeMachine& m) { return m.addressChanged(); }};
const Event kFoundHolds {"WiFi found arrives", [](CameraModeMachine& m) { return m.wifiFoundHolds(); }};
const Event kLossHolds {"WiFi lost arrives", [](CameraModeMachine& m) { return m.wifiLossHolds(); }};

} // namespace

TEST(CameraModeMachine, EveryTransition)
{
    const struct {
        CameraMode before;
        Event event;
        CameraMode after;
        bool result;
    } cases[] = {
        // Start-up and the watcher: the presence rule.
        {kNone, Presence({true}, true), kWifi, true},
        {kNone, Presence({true}, false), kNone, false}, // a host that only answers pings
        {kNone, Presence({false}, true), kNone, false},
        {kWifi, Presence({true}, false), kWifi, true}, // known: the probe alone keeps it
        {kWifi, Presence({false, true}, true), kWifi, true}, // one lost echo is forgiven
        {kWifi, Presence({false, false}, true), kNone, false},
        {kUsb, Presence({true}, true), kUsb, false}, // not probed
        // Window init's USB start.
        {kNone, kLaunchNoUsb, kNone, false}, {kNone, kLaunchUsb, kUsb, true},
        {kWifi, kLaunchUsb, kWifi, false}, // the WiFi camera answered during start-up
        {kWifi, kLaunchNoUsb, kWifi, false},
        // A USB camera arrives (or the list is read again after a loss).
        {kNone, kListedOne, kUsb, true}, {kNone, kListedNone, kNone, false}, {kUsb, kListedOne, kUsb, true},
        {kUsb, kListedNone, kNone, false}, {kWifi, kListedOne, kWifi, false}, // only listed, to be chosen
        // No USB camera taken from the list.
        {kUsb, kNotChosen, kNone, false}, {kUsb, kNotChosenStreaming, kUsb, false}, {kWifi, kNotChosen, kWifi, false},
        // The user chooses a USB camera.
        {kNone, kChosen, kUsb, false}, {kUsb, kChosen, kUsb, false},
        {kWifi, kChosen, kUsb, true}, // the WiFi camera is left
        {kUsb, kOpenFailed, kNone, false}, {kWifi, kOpenFailed, kWifi, false},
        // A USB camera's device goes away.
        {kUsb, kUsbLost, kNone, true}, {kNone, kUsbLost, kNone, true},
        {kWifi, kUsbLost, kWifi, false}, // the WiFi camera and its recording go on
        // The camera address changes.
        {kWifi, kAddress, kNone, true}, {kUsb, kAddress, kUsb, false}, {kNone, kAddress, kNone, false},
        // The watcher's notices, as they arrive.
        {kWifi, kFoundHolds, kWifi, true}, {kUsb, kFoundHolds, kUsb, false}, // the user chose a USB camera since
        {kNone, kFoundHolds, kNone, false}, {kWifi, kLossHolds, kWifi, true}, {kNone, kLossHolds, kNone, true},
        {kUsb, kLossHolds, kUsb, false}, // the USB camera chosen in its place is not lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.before)) + ", " + c.event.what);
        CameraModeMachine modes(c.before);
        EXPECT_EQ(c.event.report(modes), c.result);
        EXPECT_EQ(modes.current(), c.after);
    }
}

TEST(CameraModeMachine, ClosedMovesNoMore)
{
    for (const CameraMode before : {kNone, kUsb, kWifi}) {
        for (const Event& event : {Presence({true}, true), Presence({false, false}, true), kLaunchUsb, kListedOne,
                 kListedNone, kNotChosen, kChosen, kOpenFailed, kUsbLost, kAddress, kFoundHolds, kLossHolds}) {
            SCOPED_TRACE(std::string(Name(before)) + ", " + event.what);
            CameraModeMachine modes(before);
            modes.close();
            event.report(modes);
            EXPECT_EQ(modes.current(), before);
            if (event.what != kChosen.what) {
                EXPECT_FALSE(event.report(modes));
            }
        }
    }
}

TEST(CameraModeMachine, AMoveMadeMeanwhileIsNotOverwritten)
{
    // A USB camera opened while the probe ran stays the one in use.
    CameraModeMachine modes;
    EXPECT_FALSE(modes.settleWifiPresence(
        [&] {
            modes.usbChosen();
            return true;
        },
        [] { return true; }));
    EXPECT_EQ(modes.current(), kUsb);
    // The WiFi camera lost by the watcher while the user chose a USB one:
    // the choice stands.
    CameraModeMachine chosen(kWifi);
    EXPECT_FALSE(chosen.settleWifiPresence(
        [&] {
            chosen.usbChosen();
            return false;
        },
        [] { return true; }));
    EXPECT_EQ(chosen.current(), kUsb);
}
