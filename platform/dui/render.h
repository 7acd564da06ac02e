// Parsing of attribute values and the drawing primitives shared by every
// control: colours, rectangles, image descriptions and text with the inline
// markup of the layouts.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace DuiLib {

class CPaintManagerUI;

// "#AARRGGBB", "0xAARRGGBB" or "AARRGGBB"; six digits or fewer are opaque.
uint32_t ParseColor(const QString& value);
// Up to four comma-separated integers; missing ones are 0.
QMargins ParseMargins(const QString& value);
// "l,t,r,b" as a rectangle from (l, t) to (r, b).
QRect ParseRect(const QString& value);
QSize ParseSize(const QString& value);
bool ParseBool(const QString& value);
inline QColor ToQColor(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

// An image description: a bare file name, or "file='x.png' source='l,t,r,b'
// dest='l,t,r,b' corner='l,t,r,b' fade='255'".
struct ImageDescription {
    QString file;
    QRect source; // empty: the whole image
    QRect dest; // empty: the whole control; else relative to its top-left
    QMargins corner;
    int fade = 255;
    bool valid() const { return !file.isEmpty(); }
};
ImageDescription ParseImageDescription(const QString& value);

// Draws the image that description describes into rc; false when the image is missing.
bool DrawImage(QPainter& painter, CPaintManagerUI* manager, const QRect& rc, const QString& description);

// Text alignment flags of labels (Qt::Alignment plus word wrap and ellipsis).
enum TextStyle {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_TOP = 0x0,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_END_ELLIPSIS = 0x8000,
};

// Draws text in rc with style (TextStyle flags). With markup, "{b}" and "{u}"
// toggle bold and underline ("{/b}", "{/u}" end them), "{c #AARRGGBB}" sets the
// colour until "{/c}", and "{n}" breaks the line.
void DrawText(QPainter& painter, const QRect& rc, const QString& text, uint32_t color, const QFont& font,
    unsigned style, bool markup);

// One run of marked-up text (exposed for tests).
struct TextRun {
    QString text;
    bool bold = false;
    bool underline = false;
    uint32_t color = 0; // 0: the default colour
    bool lineBreak = false;
};
std::vector<TextRun> ParseMarkup(const QString& text);

} // namespace DuiLib
