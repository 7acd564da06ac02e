/*
 * Builds and shows the keyboard-shortcut sheet. ShortcutSections gathers rows from the window's
 * key table, a Tab row, the gallery's keys and the annotation editor's tools and keys. Open turns
 * those sections into HTML tables in one rich-text label, sizes and centres the sheet, and takes
 * the keyboard. A click, or a key bound to leaving full screen or to the sheet itself, hides it
 * and gives focus back to the parent. PlainText gives the same rows as tab-separated text, in the
 * language of the last Open.
 */
#include "ui/shortcuts_sheet.h"

#include "ui/annotation_tools.h"
#include "ui/gallery_strip.h"
#include "ui/window_keys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSheetWidth = 640;

// Titles, key names and texts are escaped so a key name holding '<' or '&' shows as text and is
// not read as markup.
QString Escaped(const std::u16string& text)
{
    return QString::fromStdU16String(text).toHtmlEscaped();
}

} // namespace

std::vector<ShortcutSection> ShortcutSections(bool english)
{
    ShortcutSection window {english ? u"The window" : u"窗口", {}};
    std::vector<KeyAction> listed;
    for (const KeyBinding& binding : KeyBindings()) {
        // An action bound to several keys gets one row: its later bindings are skipped, because
        // KeyNames already lists every key of the action.
        if (std::find(listed.begin(), listed.end(), binding.action) != listed.end()) {
            continue;
        }
        listed.push_back(binding.action);
        window.rows.push_back({KeyNames(binding.action, english), ActionText(binding.action, english)});
    }
    window.rows.push_back({u"Tab, Shift+Tab",
        english ? u"move a visible focus ring over the buttons, fields and lists; Space and Enter press what it is on"
                : u"在按钮、输入框和列表之间移动焦点框；空格和回车按下焦点所在的控件"});
    ShortcutSection gallery {english ? u"In the gallery" : u"图库中", {}};
    for (const GalleryKey& key : GalleryKeys()) {
        gallery.rows.push_back({KeyName(key.key, english), english ? key.english : key.chinese});
    }
    ShortcutSection editor {english ? u"In the annotation editor" : u"标注编辑器中", {}};
    for (const EditorToolInfo& tool : EditorTools()) {
        // Tool keys are plain key values, wrapped so the same KeyName naming serves them.
        editor.rows.push_back({KeyName(QKeyCombination(tool.key), english), english ? tool.english : tool.chinese});
    }
    for (const EditorKey& key : EditorKeys()) {
        editor.rows.push_back({KeyName(key.key, english), english ? key.english : key.chinese});
    }
    return {window, gallery, editor};
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent)
    : QWidget(parent)
{
    // Opaque, so that the keys read as well over a bright picture as over
    // a dark one.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Strong focus lets Open put the keyboard on the sheet, so keyPressEvent sees Escape and F1
    // first.
    setFocusPolicy(Qt::StrongFocus);
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::RichText);
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("QLabel { color: #f0f0f0; }"));
    QFont font = label_->font();
    font.setPixelSize(14);
    label_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(label_);
    // Hidden until Open.
    hide();
}

void ShortcutsSheet::Open(bool english, QRect area)
{
    english_ = english;
    QString html = QStringLiteral("<p style='font-size:17px'><b>%1</b> &nbsp; <span style='color:#a0a0a0'>%2</span></p>")
                       .arg(english ? QStringLiteral("Keyboard shortcuts") : QStringLiteral("快捷键"),
                           english ? QStringLiteral("Escape or F1 closes") : QStringLiteral("按 Esc 或 F1 关闭"));
    for (const ShortcutSection& section : ShortcutSections(english)) {
        html += QStringLiteral("<p style='color:#a0c8ff'><b>%1</b></p><table cellspacing='0' cellpadding='3'>")
                    .arg(Escaped(section.title));
        for (const ShortcutRow& row : section.rows) {
            html += QStringLiteral("<tr><td style='padding-right:18px'><b>%1</b></td><td>%2</td></tr>")
                        .arg(Escaped(row.keys), Escaped(row.text));
        }
        html += QStringLiteral("</table>");
    }
    // The text is set before Place, because Place measures the label's height for the new text.
    label_->setText(html);
    Place(area);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void ShortcutsSheet::Close()
{
    // Closing a hidden sheet does nothing, so focus is not moved for no reason.
    if (!isVisible()) {
        return;
    }
    hide();
    // Focus goes back to the parent so the window's keys act again.
    if (parentWidget() != nullptr) {
        parentWidget()->setFocus(Qt::OtherFocusReason);
    }
}

void ShortcutsSheet::Place(QRect area)
{
    // Width is at most 640 and keeps 20 pixels clear on each side. A 500-wide area gives 460; a
    // 1000-wide area gives 640; the result never drops below 0.
    const int width = std::min(kSheetWidth, std::max(0, area.width() - 40));
    const QMargins margins = layout()->contentsMargins();
    // The label is measured at the width inside the side margins (640 - 48 = 592), and the
    // vertical margins (36) are added. The height is capped at the area height less 20.
    const int height = std::min(label_->heightForWidth(width - margins.left() - margins.right()) + margins.top()
            + margins.bottom(),
        std::max(0, area.height() - 20));
    // Half the size is subtracted from the area's centre, so the sheet sits in the middle.
    setGeometry(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

QString ShortcutsSheet::PlainText() const
{
    QString text;
    // english_ is the language of the last Open; before any Open it is false, giving the Chinese
    // rows.
    for (const ShortcutSection& section : ShortcutSections(english_)) {
        text += QString::fromStdU16String(section.title) + u'\n';
        for (const ShortcutRow& row : section.rows) {
            text += QString::fromStdU16String(row.keys) + u'\t' + QString::fromStdU16String(row.text) + u'\n';
        }
    }
    return text;
}

void ShortcutsSheet::keyPressEvent(QKeyEvent* event)
{
    // A key with no action gives an empty optional, which matches neither action and falls through
    // to ignore.
    const std::optional<KeyAction> action = ActionOfKey(event->keyCombination());
    if (action == KeyAction::LeaveFullScreen || action == KeyAction::Shortcuts) {
        event->accept();
        Close();
        return;
    }
    // Every other key is the window's, which the sheet is part of.
    event->ignore();
}

void ShortcutsSheet::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on the sheet closes it and goes no further.
    event->accept();
    Close();
}

void ShortcutsSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The whole rect is filled, as the opaque-paint attribute requires. The border is inset by one
    // pixel so its right and bottom edges fall inside the widget.
    painter.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
