/*
 * Turns layout attribute strings into colours, margins, rectangles, sizes, booleans and image
 * descriptions, and draws images and text with them. DrawImage parses each description once into a
 * process-wide cache, fetches the pixmap through CPaintManagerUI::GetImage, clips source and
 * target, and draws it either plainly or as a nine-patch, faded if asked. DrawText clips to its
 * rectangle and then takes one of two paths. Plain text goes to Qt with mapped alignment flags.
 * Marked-up text goes through ParseMarkup, which splits it into styled runs, and then DrawMarkup,
 * which places those runs line by line.
 */
#include "platform/dui/render.h"

#include "platform/dui/paint_manager.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QtWidgets/qdrawutil.h>

namespace DuiLib {

uint32_t ParseColor(const QString& value)
{
    QString v = value.trimmed();
    // Drops a leading '#' or '0x' and reads the rest as hex; anything unparsable gives 0.
    if (v.startsWith(u'#')) {
        v = v.mid(1);
    } else if (v.startsWith(u"0x", Qt::CaseInsensitive)) {
        v = v.mid(2);
    }
    bool ok = false;
    uint32_t c = v.toUInt(&ok, 16);
    if (!ok) {
        return 0;
    }
    // Six digits or fewer get alpha 0xFF, so "#FF0000" becomes 0xFFFF0000, while "80FF0000" keeps
    // its alpha of 0x80.
    return v.size() <= 6 ? (0xFF000000u | c) : c;
}

QMargins ParseMargins(const QString& value)
{
    int v[4] = {0, 0, 0, 0};
    const QStringList parts = value.split(u',');
    // Parts beyond the fourth are ignored, and a non-numeric part reads as 0.
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        v[i] = parts[i].trimmed().toInt();
    }
    return QMargins(v[0], v[1], v[2], v[3]);
}

QRect ParseRect(const QString& value)
{
    QMargins m = ParseMargins(value);
    // QRect's bottom-right corner is inclusive, so 1 is subtracted to keep the width at r - l:
    // "0,0,10,20" gives a 10x20 rectangle at the origin.
    return QRect(QPoint(m.left(), m.top()), QPoint(m.right() - 1, m.bottom() - 1));
}

QSize ParseSize(const QString& value)
{
    QMargins m = ParseMargins(value);
    // Only the first two numbers count: "40,30" gives 40x30.
    return QSize(m.left(), m.top());
}

bool ParseBool(const QString& value)
{
    // Only "true" in any case, or "1", is true; "yes" or an empty value is false.
    return value.compare(u"true", Qt::CaseInsensitive) == 0 || value == u"1";
}

ImageDescription ParseImageDescription(const QString& value)
{
    ImageDescription image;
    // Without '=', the whole trimmed value is the file name.
    if (!value.contains(u'=')) {
        image.file = value.trimmed();
        return image;
    }
    // name='value' pairs; the quotes may be single or double.
    static const QRegularExpression pair(QStringLiteral(R"((\w+)\s*=\s*['"]([^'"]*)['"])"));
    for (auto it = pair.globalMatch(value); it.hasNext();) {
        auto m = it.next();
        const QString name = m.captured(1).toLower();
        const QString v = m.captured(2);
        // Names match in any case, a later pair overrides an earlier one, and unknown names are
        // skipped.
        if (name == u"file" || name == u"res") {
            image.file = v;
        } else if (name == u"source") {
            image.source = ParseRect(v);
        } else if (name == u"dest") {
            image.dest = ParseRect(v);
        } else if (name == u"corner") {
            image.corner = ParseMargins(v);
        } else if (name == u"fade") {
            image.fade = v.toInt();
        }
    }
    return image;
}

bool DrawImage(QPainter& painter, CPaintManagerUI*, const QRect& rc, const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    // Image descriptions are few and repeat on every paint; parse each once.
    static QHash<QString, ImageDescription> parsed;
    auto found = parsed.find(text);
    if (found == parsed.end()) {
        // The cache is shared by every manager and keyed by the whole description; past 4096
        // entries it is emptied before the new one goes in.
        if (parsed.size() > 4096) {
            parsed.clear(); // descriptions made at run time must not pile up
        }
        found = parsed.insert(text, ParseImageDescription(text));
    }
    const ImageDescription& image = *found;
    const QPixmap pixmap = CPaintManagerUI::GetImage(image.file);
    if (pixmap.isNull()) {
        return false;
    }
    QRect source = image.source.isEmpty() ? pixmap.rect() : image.source.intersected(pixmap.rect());
    // The source is clipped to the pixmap, and dest is shifted by rc's top-left and clipped to rc:
    // dest "5,5,25,25" in an rc at (100,50) draws into a 20x20 box at (105,55).
    QRect target = image.dest.isEmpty() ? rc : image.dest.translated(rc.topLeft()).intersected(rc);
    if (source.isEmpty() || target.isEmpty()) {
        return false;
    }
    const qreal opacity = painter.opacity();
    // Fade scales the painter's current opacity, so fade 128 at full opacity draws at about 0.5;
    // the old opacity is restored afterwards.
    if (image.fade < 255) {
        painter.setOpacity(opacity * image.fade / 255.0);
    }
    if (!image.corner.isNull()) {
        // With corners set, the image is drawn as a nine-patch: the corner margins stay unscaled
        // while the middle stretches, and the same margins apply to source and target.
        qDrawBorderPixmap(&painter, target, image.corner, pixmap, source, image.corner);
    } else {
        painter.drawPixmap(target, pixmap, source);
    }
    painter.setOpacity(opacity);
    return true;
}

std::vector<TextRun> ParseMarkup(const QString& text)
{
    std::vector<TextRun> runs;
    TextRun current;
    // Colours nest on a stack: in "{c #FF0000}a{c #00FF00}b{/c}c{/c}", a and c are red, b is
    // green, and the last "{/c}" returns to the earlier colour.
    std::vector<uint32_t> colors;
    auto flush = [&] {
        if (!current.text.isEmpty()) {
            runs.push_back(current);
            current.text.clear();
        }
    };
    int i = 0;
    while (i < text.size()) {
        if (text[i] == u'{') {
            // A brace with no closing brace gives -1, and an unknown tag sets known to false;
            // either way the '{' is kept as ordinary text.
            int close = text.indexOf(u'}', i);
            if (close > i) {
                const QString tag = text.mid(i + 1, close - i - 1).trimmed();
                const QString lower = tag.toLower();
                bool known = true;
                if (lower == u"b" || lower == u"/b" || lower == u"u" || lower == u"/u" || lower == u"n"
                    || lower == u"/c" || lower.startsWith(u"c ")) {
                    // Each tag first ends the current run, so every run carries one style.
                    flush();
                }
                if (lower == u"b") {
                    // "{b}" toggles bold, so "{b}{b}" is plain again.
                    current.bold = !current.bold;
                } else if (lower == u"/b") {
                    current.bold = false;
                } else if (lower == u"u") {
                    current.underline = !current.underline;
                } else if (lower == u"/u") {
                    current.underline = false;
                } else if (lower == u"n") {
                    TextRun br;
                    br.lineBreak = true;
                    runs.push_back(br);
                } else if (lower.startsWith(u"c ")) {
                    colors.push_back(current.color);
                    current.color = ParseColor(tag.mid(2));
                } else if (lower == u"/c") {
                    // A "{/c}" with nothing on the stack resets to 0, which means the caller's
                    // colour.
                    current.color = colors.empty() ? 0 : colors.back();
                    if (!colors.empty()) {
                        colors.pop_back();
                    }
                } else {
                    known = false;
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        current.text += text[i];
        ++i;
    }
    flush();
    return runs;
}

namespace {

int QtFlags(unsigned style)
{
    int flags = 0;
    // Centre wins over right and vertical centre wins over bottom; DT_SINGLELINE is not mapped.
    flags |= (style & DT_CENTER) ? Qt::AlignHCenter : (style & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (style & DT_VCENTER) ? Qt::AlignVCenter : (style & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (style & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

void DrawMarkup(
    QPainter& painter, const QRect& rc, const QString& text, uint32_t color, const QFont& font, unsigned style)
{
    // Lines of runs, each run measured in its own font.
    struct Piece {
        QString text;
        QFont font;
        uint32_t color;
        int width;
    };
    std::vector<std::vector<Piece>> lines(1);
    for (const TextRun& run : ParseMarkup(text)) {
        if (run.lineBreak) {
            lines.emplace_back();
            continue;
        }
        QFont f = font;
        if (run.bold) {
            f.setBold(true);
        }
        if (run.underline) {
            f.setUnderline(true);
        }
        lines.back().push_back(
            {run.text, f, run.color ? run.color : color, QFontMetrics(f).horizontalAdvance(run.text)});
    }
    // Every line takes its height from the base font; with overflowing text the centred y can
    // start above rc, where DrawText's clip cuts it off.
    const int lineHeight = QFontMetrics(font).height();
    const int total = lineHeight * static_cast<int>(lines.size());
    int y = rc.top();
    if (style & DT_VCENTER) {
        y = rc.top() + (rc.height() - total) / 2;
    } else if (style & DT_BOTTOM) {
        y = rc.top() + rc.height() - total;
    }
    for (const auto& line : lines) {
        int width = 0;
        for (const Piece& p : line) {
            width += p.width;
        }
        int x = rc.left();
        if (style & DT_CENTER) {
            x = rc.left() + (rc.width() - width) / 2;
        } else if (style & DT_RIGHT) {
            x = rc.left() + rc.width() - width;
        }
        for (const Piece& p : line) {
            painter.setFont(p.font);
            painter.setPen(ToQColor(p.color));
            // Each piece gets a box exactly its measured width, so marked-up text never wraps or
            // elides.
            painter.drawText(QRect(x, y, p.width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, p.text);
            x += p.width;
        }
        y += lineHeight;
    }
}

} // namespace

void DrawText(QPainter& painter, const QRect& rc, const QString& text, uint32_t color, const QFont& font,
    unsigned style, bool markup)
{
    if (text.isEmpty() || rc.isEmpty()) {
        return;
    }
    painter.save();
    // The clip narrows any existing clip, and save/restore undoes the font, pen and clip changes.
    painter.setClipRect(rc, Qt::IntersectClip);
    if (markup) {
        DrawMarkup(painter, rc, text, color, font, style);
    } else {
        painter.setFont(font);
        painter.setPen(ToQColor(color));
        QString shown = text;
        // Elision applies only without word wrap, cutting the text to rc's width.
        if ((style & DT_END_ELLIPSIS) && !(style & DT_WORDBREAK)) {
            shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rc.width());
        }
        painter.drawText(rc, QtFlags(style), shown);
    }
    painter.restore();
}

} // namespace DuiLib
