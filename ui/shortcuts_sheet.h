// The sheet of every key of the main window (F1, Ctrl+?), in the language
// of the interface, over the middle of the window; Escape, F1 or a click
// closes it. Its rows are made from the window's own key table
// (ui/window_keys.h) and the gallery's, so that the sheet names exactly the
// keys that act.
//
// User-interface thread only.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;

struct ShortcutRow {
    std::u16string keys; // "Space, F9"
    std::u16string text;
};

struct ShortcutSection {
    std::u16string title;
    std::vector<ShortcutRow> rows;
};

// The window's keys in the order of its key table, each action once with
// all its named keys, then the toolkit's Tab, then the gallery's own keys, then
// the annotation editor's tools and keys.
std::vector<ShortcutSection> ShortcutSections(bool english);

class ShortcutsSheet : public QWidget {
public:
    explicit ShortcutsSheet(QWidget* parent);

    // Shows the sheet in the language, centred in area (the parent's
    // coordinates), the keyboard on it.
    void Open(bool english, QRect area);
    void Close();
    bool IsOpen() const { return isVisible(); }
    void Place(QRect area);
    // What the sheet says, as plain text: one line per row, keys and text
    // separated by a tab.
    QString PlainText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    bool english_ = false;
};
