#include "platform/ui/text/AttributedText.h"

#include "platform/foundation/SharedState.h"
#include "platform/ui/text/FontTable.h"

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

// The main thread's fonts go with the other shared state, while the application and its font
// database are still there.
void dropKeptFonts() {
    keptFonts().clear();
}

}  // namespace

QFont resolveFont(const FontDescription& description) {
    static const bool registered = [] {
        onResetSharedState(&dropKeptFonts);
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

// The value of `key` in `attributes`, or else in `defaults` (null in neither).
QVariant valueOr(const TextAttributes& attributes, const TextAttributes& defaults,
                 const QString& key) {
    const auto found = attributes.constFind(key);
    return found != attributes.constEnd() ? found.value() : defaults.value(key);
}

TextLook lookOf(const TextAttributes& attributes, RunBackgrounds backgrounds,
                const TextAttributes& defaults = {}) {
    // Every run of every text resolved looks these up: the keys are made strings once.
    static const QString kFont = TextAttribute::Font;
    static const QString kForeground = TextAttribute::ForegroundColor;
    static const QString kBackground = TextAttribute::BackgroundColor;
    static const QString kUnderline = TextAttribute::UnderlineStyle;
    static const QString kStrikethrough = TextAttribute::StrikethroughStyle;
    static const QString kParagraph = TextAttribute::ParagraphStyle;
    const auto value = [&](const QString& key) { return valueOr(attributes, defaults, key); };
    TextLook look;
    const QVariant font = value(kFont);
    look.font = font.canConvert<FontDescription>()
                    ? resolveFont(font.value<FontDescription>())
                    : FontTable::systemFont(kDefaultAttributedFontSize);
    const QVariant colour = value(kForeground);
    if (colour.canConvert<Color>()) {
        look.foreground = resolveColor(colour.value<Color>());
    }
    if (backgrounds == RunBackgrounds::Drawn) {
        const QVariant background = value(kBackground);
        if (background.canConvert<Color>() && background.value<Color>().alpha != 0) {
            look.background = resolveColor(background.value<Color>());
        }
    }
    look.underline = value(kUnderline).toInt() != 0;
    look.strikethrough = value(kStrikethrough).toInt() != 0;
    const QVariant paragraph = value(kParagraph);
    if (paragraph.canConvert<ParagraphStyle>()) {
        look.paragraph = paragraph.value<ParagraphStyle>();
    }
    return look;
}

// Whether `a` and `b`, each given what it lacks of `defaults`, hold the same attributes.
bool sameWithDefaults(const TextAttributes& a, const TextAttributes& b,
                      const TextAttributes& defaults) {
    const auto holdsAs = [&defaults](const TextAttributes& other, const QString& key,
                                     const QVariant& value) {
        const auto found = other.constFind(key);
        if (found != other.constEnd()) {
            return found.value() == value;
        }
        const auto given = defaults.constFind(key);
        return given != defaults.constEnd() && given.value() == value;
    };
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!holdsAs(b, it.key(), it.value())) {
            return false;
        }
    }
    for (auto it = b.constBegin(); it != b.constEnd(); ++it) {
        if (!a.contains(it.key()) && !holdsAs(a, it.key(), it.value())) {
            return false;
        }
    }
    return true;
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

StyledText resolveAttributedText(const AttributedString& text, const TextAttributes& defaults) {
    StyledText styled;
    const QString& string = text.string();
    const auto& runs = text.runs();
    for (std::size_t first = 0; first < runs.size();) {
        // Runs that the defaults make alike are one run of the text they would make.
        std::size_t next = first + 1;
        while (next < runs.size() &&
               sameWithDefaults(runs[first].attributes, runs[next].attributes, defaults)) {
            ++next;
        }
        const qsizetype start = runs[first].location;
        const qsizetype end = runs[next - 1].location + runs[next - 1].length;
        styled.append(string.mid(start, end - start),
                      lookOf(runs[first].attributes, RunBackgrounds::Drawn, defaults));
        first = next;
    }
    return styled;
}

}  // namespace platform
