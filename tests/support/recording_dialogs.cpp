#include "tests/support/recording_dialogs.h"

namespace testing_support {

RecordingDialogs::RecordingDialogs()
    : previous_(sys::SetDialogProvider(this))
{
}

RecordingDialogs::~RecordingDialogs()
{
    sys::SetDialogProvider(previous_);
}

int RecordingDialogs::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type)
{
    std::lock_guard<std::mutex> guard(lock_);
    boxes_.push_back({owner, text, caption, type});
    return answer_;
}

std::vector<RecordedBox> RecordingDialogs::boxes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return boxes_;
}

void RecordingDialogs::setAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(lock_);
    answer_ = answer;
}

} // namespace testing_support
