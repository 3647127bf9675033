#include "platform/ui/text/AttributedText.h"

#include "platform/ui/text/FontTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>

namespace platform {

namespace {

// Fonts made for descriptions, shared: a copy of a font shares the font engine its first use
// looked up, where a font made anew looks it up again (family substitutions and all) at its
// first use in every text layout. The fonts depend on the description alone.
constexpr qsizetype kKeptFonts = 256;

struct FontKey {
    QString family;
    double pointSize = 0;
    int weight = 0;
    bool italic = false;
    bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.family, key.pointSize, key.weight, key.italic);
}

QFont makeFont(const FontDescription& description);

// One per thread: a font's engine cache is not shared across threads.
QHash<FontKey, QFont>& keptFonts() {
    thread_local QHash<FontKey, QFont> kept;
    return kept;
}

// The main thread's fonts go with the application, before the font database does.
void dropKeptFonts() {
    keptFonts().clear();
}

}  // namespace

QFont resolveFont(const FontDescription& description) {
    static const bool registered = [] {
        qAddPostRoutine(&dropKeptFonts);
        return true;
    }();
    (void)registered;
    QHash<FontKey, QFont>& kept = keptFonts();
    const FontKey key{description.family, description.pointSize, description.weight,
                      description.italic};
    if (const auto found = kept.constFind(key); found != kept.constEnd()) {
        return *found;
    }
    if (kept.size() >= kKeptFonts) {
        kept.clear();
    }
    return *kept.insert(key, makeFont(description));
}

namespace {

QFont makeFont(const FontDescription& description) {
    QFont font;
    if (const auto face = FontTable::faceForName(description.family)) {
        font = FontTable::font(description.family, description.pointSize);
    } else {
        font = FontTable::systemFont(description.pointSize);
        if (!description.family.isEmpty()) {
            font.setFamilies(FontTable::familiesWithFallbacks(description.family));
        }
    }
    // A named bold or italic face stays so; the description can only add to it.
    if (description.weight != FontDescription::kRegularWeight) {
        font.setWeight(static_cast<QFont::Weight>(description.weight));
    }
    if (description.italic) {
        font.setItalic(true);
    }
    return font;
}

}  // namespace

QColor resolveColor(const Color& color) {
    return QColor(color.red, color.green, color.blue, color.alpha);
}

namespace {

TextLook lookOf(const TextAttributes& attributes, RunBackgrounds backgrounds) {
    // Every run of every text resolved looks these up: the keys are made strings once.
    static const QString kFont = TextAttribute::Font;
    static const QString kForeground = TextAttribute::ForegroundColor;
    static const QString kBackground = TextAttribute::BackgroundColor;
    static const QString kUnderline = TextAttribute::UnderlineStyle;
    static const QString kStrikethrough = TextAttribute::StrikethroughStyle;
    static const QString kParagraph = TextAttribute::ParagraphStyle;
    TextLook look;
    const QVariant font = attributes.value(kFont);
    look.font = font.canConvert<FontDescription>()
                    ? resolveFont(font.value<FontDescription>())
                    : FontTable::systemFont(kDefaultAttributedFontSize);
    const QVariant colour = attributes.value(kForeground);
    if (colour.canConvert<Color>()) {
        look.foreground = resolveColor(colour.value<Color>());
    }
    if (backgrounds == RunBackgrounds::Drawn) {
        const QVariant background = attributes.value(kBackground);
        if (background.canConvert<Color>() && background.value<Color>().alpha != 0) {
            look.background = resolveColor(background.value<Color>());
        }
    }
    look.underline = attributes.value(kUnderline).toInt() != 0;
    look.strikethrough = attributes.value(kStrikethrough).toInt() != 0;
    const QVariant paragraph = attributes.value(kParagraph);
    if (paragraph.canConvert<ParagraphStyle>()) {
        look.paragraph = paragraph.value<ParagraphStyle>();
    }
    return look;
}

}  // namespace

StyledText resolveAttributedText(const AttributedString& text,
                                 const PlaceholderProvider& placeholders,
                                 RunBackgrounds backgrounds) {
    StyledText styled;
    const QString& string = text.string();
    for (const AttributedString::Run& run : text.runs()) {
        const TextLook look = lookOf(run.attributes, backgrounds);
        qsizetype start = run.location;
        const qsizetype end = run.location + run.length;
        // Each placeholder is a run of its own, sized by its own callback.
        for (qsizetype i = start; i < end; ++i) {
            if (string.at(i) != QChar::ObjectReplacementCharacter || !placeholders) {
                continue;
            }
            PlaceholderCallback callback = placeholders(run.attributes, i);
            if (!callback) {
                continue;
            }
            styled.append(string.mid(start, i - start), look);
            styled.appendPlaceholder(look, std::move(callback));
            start = i + 1;
        }
        styled.append(string.mid(start, end - start), look);
    }
    return styled;
}

}  // namespace platform
