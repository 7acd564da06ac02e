// A dialog provider for tests: records every message box and answers it at
// once with a chosen button.
#pragma once

#include "platform/system/dialogs.h"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedBox {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    unsigned type;
};

class RecordingDialogs : public sys::DialogProvider {
public:
    // Installs itself for its lifetime.
    RecordingDialogs();
    ~RecordingDialogs() override;

    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) override;

    std::vector<RecordedBox> boxes() const;
    void setAnswer(int answer);

private:
    mutable std::mutex lock_;
    std::vector<RecordedBox> boxes_;
    int answer_ = sys::IDOK;
    sys::DialogProvider* previous_ = nullptr;
};

} // namespace testing_support
