// Device-arrival notices: which udev events announce a camera, the notice a
// registered window is posted, scheduled arrivals, and a notifier that stops
// with its last window.
#include "platform/system/device_notify.h"
#include "tests/support/recording_target.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

using namespace std::chrono_literals;
using testing_support::RecordingTarget;

namespace {

// The filter every registration uses: a device-interface header sized for itself, naming the
// capture class; registerWindow refuses any other class.
constexpr sys::DEV_BROADCAST_DEVICEINTERFACE_W kCaptureFilter {
    sizeof(sys::DEV_BROADCAST_DEVICEINTERFACE_W), sys::DBT_DEVTYP_DEVICEINTERFACE, 0, sys::KSCATEGORY_CAPTURE, {0}};

// Events written as lines "action sysname capabilities" into a pipe.
class PipeSource : public sys::DeviceEventSource {
public:
    // Takes ownership of readFd and closes it in the destructor; each source is given its own dup
    // of the fixture's read end.
    explicit PipeSource(int readFd)
        : fd_(readFd)
    {
    }
    ~PipeSource() override { ::close(fd_); }
    int fd() const override { return fd_; }
    // Reads one byte at a time up to a newline and splits the line at its first two spaces. read
    // gives -1 when nothing is queued, because the pipe is non-blocking, and 0 once the write end
    // is closed; either way next returns false and any partial line read so far is dropped.
    bool next(sys::DeviceEvent& event) override
    {
        std::string line;
        char c = 0;
        while (::read(fd_, &c, 1) == 1) {
            if (c == '\n') {
                const size_t a = line.find(' ');
                const size_t b = line.find(' ', a + 1);
                event.action = line.substr(0, a);
                event.sysname = line.substr(a + 1, b - a - 1);
                // For "add video0 :capture:", a is 3 and b is 10, giving action "add", sysname
                // "video0" and capabilities ":capture:"; a line with no third space-separated
                // field gets empty capabilities.
                event.capabilities = b == std::string::npos ? "" : line.substr(b + 1);
                return true;
            }
            line += c;
        }
        return false;
    }

private:
    int fd_;
};

class Notifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        // O_NONBLOCK makes a read with nothing queued fail at once, so next() reports no event
        // instead of blocking its caller.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
    void TearDown() override { ::close(writeFd_); }

    // A notifier over the pipe; each start of its thread takes the pipe.
    std::unique_ptr<sys::DeviceNotifier> Make()
    {
        // The notifier calls this factory to get a source; each call dups the read end, so a
        // source closing its descriptor leaves readFd_ open for the next one.
        return std::make_unique<sys::DeviceNotifier>([this]() -> std::unique_ptr<sys::DeviceEventSource> {
            return std::make_unique<PipeSource>(::dup(readFd_));
        });
    }
    void Event(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(writeFd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    int readFd_ = -1;
    int writeFd_ = -1;
};

TEST(DeviceEvents, OnlyAnAddedNodeThatCapturesVideoIsAnArrival)
{
    const struct {
        sys::DeviceEvent event;
        bool arrival;
    } cases[] = {
        {{"add", "video0", ":capture:"}, true},
        {{"add", "video2", ":capture:video_output:"}, true},
        {{"add", "video3", ""}, true}, // no rules ran: announced rather than missed
        {{"add", "video1", ":"}, false}, // the camera's metadata node
        {{"remove", "video0", ":capture:"}, false},
        {{"change", "video0", ":capture:"}, false},
        {{"add", "radio0", ":radio:"}, false},
        {{"add", "v4l-subdev0", ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys::IsCaptureArrival(c.event), c.arrival) << c.event.action << " " << c.event.sysname;
    }
}

TEST_F(Notifier, ACaptureNodeAddedIsPostedToEveryRegisteredWindowUntilItUnregisters)
{
    auto notifier = Make();
    RecordingTarget first;
    RecordingTarget second;
    EXPECT_FALSE(notifier->watching());
    ASSERT_TRUE(notifier->registerWindow(&first, kCaptureFilter));
    ASSERT_TRUE(notifier->registerWindow(&second, kCaptureFilter));
    EXPECT_TRUE(notifier->watching());

    // The metadata node's line goes first and, by the arrival rules above, must produce no notice,
    // so the first notice each window gets follows video0.
    Event("add video1 :");
    Event("add video0 :capture:");
    ASSERT_TRUE(first.waitFor(WM_DEVICECHANGE, 1, 10s));
    ASSERT_TRUE(second.waitFor(WM_DEVICECHANGE, 1, 10s));
    const testing_support::RecordedMessage notice = first.messages(WM_DEVICECHANGE).front();
    // The notice must come as a posted message, which the recorder marks with sent false.
    EXPECT_FALSE(notice.sent);
    EXPECT_EQ(notice.wParam, sys::DBT_DEVICEARRIVAL);
    const auto* header = reinterpret_cast<const sys::DEV_BROADCAST_DEVICEINTERFACE_W*>(notice.lParam);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->dbcc_devicetype, sys::DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_TRUE(header->dbcc_classguid == sys::KSCATEGORY_CAPTURE);

    // The first goes; the second alone hears the next camera.
    EXPECT_TRUE(notifier->unregisterWindow(&first));
    EXPECT_FALSE(notifier->unregisterWindow(&first));
    Event("add video2 :capture:");
    ASSERT_TRUE(second.waitFor(WM_DEVICECHANGE, 2, 10s));
    EXPECT_EQ(first.count(WM_DEVICECHANGE), 1u);

    // The last window stops the thread; nothing is posted after.
    EXPECT_TRUE(notifier->unregisterWindow(&second));
    EXPECT_FALSE(notifier->watching());
    Event("add video4 :capture:");
    // With no thread watching, no notice should come; the sleep gives a stray post time to land
    // before the count.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(second.count(WM_DEVICECHANGE), 2u);
}

TEST_F(Notifier, RegistrationNeedsAWindowAndTheCaptureClassOnce)
{
    auto notifier = Make();
    RecordingTarget window;
    sys::DEV_BROADCAST_DEVICEINTERFACE_W otherClass = kCaptureFilter;
    // Flipping one bit of the class GUID gives a filter for some other class.
    otherClass.dbcc_classguid.data1 ^= 1;
    EXPECT_FALSE(notifier->registerWindow(nullptr, kCaptureFilter));
    EXPECT_FALSE(notifier->registerWindow(&window, otherClass));
    EXPECT_FALSE(notifier->watching());
    EXPECT_TRUE(notifier->registerWindow(&window, kCaptureFilter));
    EXPECT_FALSE(notifier->registerWindow(&window, kCaptureFilter));

    // The process's notifier through the window system's calls.
    EXPECT_EQ(sys::RegisterDeviceNotification(&window, &otherClass, sys::DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    sys::HDEVNOTIFY handle
        = sys::RegisterDeviceNotification(&window, &kCaptureFilter, sys::DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(sys::DeviceNotifier::Process().watching());
    EXPECT_TRUE(sys::UnregisterDeviceNotification(handle));
    EXPECT_FALSE(sys::DeviceNotifier::Process().watching());
    EXPECT_FALSE(sys::UnregisterDeviceNotification(nullptr));
}

TEST(ScheduledArrivals, AreAnnouncedWhenDueEvenWithoutUdevUnlessCancelledOrPastAtRegistration)
{
    // No event source at all: the notifier still announces what is scheduled.
    sys::DeviceNotifier notifier([] { return nullptr; });
    RecordingTarget window;
    const auto now = std::chrono::steady_clock::now();
    // Of the three arrivals, this one fell due before registration and is dropped, and the 150 ms
    // one is cancelled; so the single notice awaited must come from the 300 ms one, which the time
    // check after the wait confirms.
    notifier.scheduleArrival(now - 1s); // fell due before anyone listened
    const uint64_t cancelled = notifier.scheduleArrival(now + 150ms);
    notifier.scheduleArrival(now + 300ms);
    notifier.cancelArrival(cancelled);
    ASSERT_TRUE(notifier.registerWindow(&window, kCaptureFilter));
    ASSERT_TRUE(window.waitFor(WM_DEVICECHANGE, 1, 10s));
    EXPECT_GE(std::chrono::steady_clock::now(), now + 300ms);

    // Due at once while a window listens.
    notifier.scheduleArrival(std::chrono::steady_clock::now());
    ASSERT_TRUE(window.waitFor(WM_DEVICECHANGE, 2, 10s));
    // The sleep and the exact count of two check that no earlier schedule produced a late extra
    // notice.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(window.count(WM_DEVICECHANGE), 2u);
    EXPECT_TRUE(notifier.unregisterWindow(&window));
}

} // namespace
