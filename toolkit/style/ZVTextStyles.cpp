/*
 * Maps a numeric text style to a font, a colour and a full set of text attributes. Each row of
 * kStyles gives a family index into kFamilyNames, a size class index into kSizeClasses, a colour
 * name and a kind that adds paragraph extras. The three lists are built together on first use and
 * kept in one heap block. A reset of shared state throws the block away, so the next lookup
 * rebuilds it. The font helpers also recognise a font's family and swap it for its bold or italic
 * face.
 */
#include "toolkit/style/ZVTextStyles.h"

#include "platform/foundation/SharedState.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/FontTable.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColorTable.h"

#include <array>
#include <memory>

namespace {

// A kind adds to the font and colour: FontAndColor adds nothing, not even a paragraph style;
// Centred centres the text, UnderlinedLink underlines it and CodeBlock indents and boxes it.
enum class Kind { Standard, FontAndColor, Centred, UnderlinedLink, CodeBlock };

struct StyleSpec {
    int family;
    int sizeClass;
    const char* color;
    Kind kind;
};

using enum Kind;

// clang-format off
constexpr std::array<StyleSpec, ZVTextStyles::kStyleCount> kStyles = {{
    /* 0 */ {1, 1, "body", Standard},
    /* 1 */ {2, 1, "body", Standard},
    /* 2 */ {7, 5, "heading", Standard},
    /* 3 */ {2, 4, "name", Standard},
    /* 4 */ {5, 1, "name", Standard},
    /* 5 */ {1, 1, "body", Standard},
    /* 6 */ {1, 1, "link", UnderlinedLink},
    /* 7 */ {2, 2, "attachment", Standard},
    /* 8 */ {2, 2, "linkPreview", FontAndColor},
    /* 9 */ {1, 2, "body", FontAndColor},
    /* 10 */ {5, 2, "logo", Standard},
    /* 11 */ {5, 2, "alertButton", Standard},
    /* 12 */ {5, 3, "alertText", Standard},
    /* 13 */ {1, 2, "messageComment", Standard},
    /* 14 */ {5, 3, "body", Standard},
    /* 15 */ {6, 1, "body", CodeBlock},
    /* 16 */ {3, 1, "suppressed", Standard},
    /* 17 */ {1, 1, "suppressed", Standard},
    /* 18 */ {5, 4, "body", Standard},
    /* 19 */ {5, 3, "lightText", Standard},
    /* 20 */ {1, 3, "suppressed", Standard},
    /* 21 */ {5, 6, "lightText", FontAndColor},
    /* 22 */ {7, 4, "menuText", Standard},
    /* 23 */ {8, 2, "lightText", Standard},
    /* 24 */ {7, 7, "lightText", Standard},
    /* 25 */ {1, 1, "lightText", Centred},
    /* 26 */ {7, 8, "lightText", Standard},
    /* 27 */ {7, 2, "sidebarButton", Standard},
    /* 28 */ {7, 1, "body", Standard},
    /* 29 */ {8, 1, "body", Standard},
    /* 30 */ {7, 9, "menuText", Centred},
    /* 31 */ {1, 10, "body", Standard},
    /* 32 */ {1, 1, "lightText", Standard},
    /* 33 */ {7, 7, "lightText", Centred},
}};

constexpr std::array<const char*, 9> kFamilyNames = {
    nullptr, "OpenSans", "OpenSans-Bold", "OpenSans-Italic", "OpenSans-BoldItalic",
    "OpenSans-Semibold", "Courier New", "Avenir-Medium", "Avenir-Heavy",
};

// Point sizes by size class, before the user's preferred-size offset is added; index 0 is never
// read, since fontSize rejects classes below 1.
constexpr std::array<double, 11> kSizeClasses = {0, 16, 14, 13, 16, 17, 11, 30, 27, 21, 30};
// clang-format on

// The families a font is recognised by; the heavy face is left as it is when made bold or italic.
constexpr int kLastIdentifiedFamily = ZVTextStyles::kMedium;
constexpr double kParagraphSpacing = 5.0;
constexpr double kCodeIndent = 5.0;
// Room inside a code box below its last line, so that descenders keep clear of its border.
constexpr double kCodeBottomPadding = 3.0;
constexpr double kCodeBackgroundWhite = 0.9;
constexpr double kCodeBorderWhite = 0.8;

// Any style outside the table falls back to row 0, so -1 and kStyleCount both read row 0.
int clampStyle(int style) {
    return style >= 0 && style < ZVTextStyles::kStyleCount ? style : 0;
}

// Reads fonts and colours back through the public getters, so it may run only once those lists are
// filled.
platform::TextAttributes makeAttributes(int style) {
    const StyleSpec& spec = kStyles[static_cast<std::size_t>(style)];
    platform::ParagraphStyle paragraph;
    paragraph.paragraphSpacing = kParagraphSpacing;
    // Each line is at least the font's point size plus kLineHeightExtra high.
    paragraph.minimumLineHeight = ZVTextStyles::lineHeightForStyle(style);
    platform::TextAttributes attributes;
    attributes.insert(platform::TextAttribute::Font,
                      QVariant::fromValue(ZVTextStyles::fontForStyle(style)));
    attributes.insert(platform::TextAttribute::ForegroundColor,
                      QVariant::fromValue(ZVTextStyles::colorForStyle(style)));
    switch (spec.kind) {
        // Returns before the paragraph style is added, so these styles carry only a font and a
        // colour.
        case FontAndColor:
            return attributes;
        case Centred:
            paragraph.alignment = platform::ParagraphStyle::Alignment::Center;
            break;
        case UnderlinedLink:
            attributes.insert(platform::TextAttribute::UnderlineStyle, 1);
            break;
        // Code blocks drop the minimum line height and the paragraph spacing so their lines sit
        // close, indent both sides, pad below the block, and add attributes for a paragraph
        // background and border.
        case CodeBlock:
            paragraph.headIndent = kCodeIndent;
            paragraph.tailIndent = -kCodeIndent;
            paragraph.firstLineHeadIndent = kCodeIndent;
            paragraph.minimumLineHeight = 0;
            paragraph.paragraphSpacing = 0;
            paragraph.blockSpacingAfter = kCodeBottomPadding;
            attributes.insert(ZVParagraphBackgroundAttributeName,
                              QVariant::fromValue(colorWithWhite(kCodeBackgroundWhite)));
            attributes.insert(ZVParagraphBorderAttributeName,
                              QVariant::fromValue(colorWithWhite(kCodeBorderWhite)));
            break;
        case Standard:
            break;
    }
    attributes.insert(platform::TextAttribute::ParagraphStyle, QVariant::fromValue(paragraph));
    return attributes;
}

struct Caches {
    std::vector<platform::FontDescription> fonts;
    std::vector<platform::Color> colors;
    std::vector<platform::TextAttributes> attributes;
};

// A function-local static lets caches() and the reset callback reach the same pointer.
std::unique_ptr<Caches>& cacheSlot() {
    static std::unique_ptr<Caches> slot;
    return slot;
}

// Built in dependency order: attributes read fonts and colours.
const Caches& caches() {
    auto& slot = cacheSlot();
    if (!slot) {
        // The reset hook is registered only on the first build; rebuilds after a reset find it
        // already in place.
        static const bool registered = [] {
            platform::onResetSharedState([] { cacheSlot().reset(); });
            return true;
        }();
        (void)registered;
        // The slot is set before the lists are filled because makeAttributes reaches fonts and
        // colours through caches(). That nested call must find the block present, with fonts and
        // colours done, rather than start another build.
        slot = std::make_unique<Caches>();
        slot->fonts = ZVTextStyles::initializeCacheWithProc<platform::FontDescription>([](int s) {
            const StyleSpec& spec = kStyles[static_cast<std::size_t>(s)];
            return ZVTextStyles::fontForTextStyle(spec.family, spec.sizeClass);
        });
        slot->colors = ZVTextStyles::initializeCacheWithProc<platform::Color>([](int s) {
            return ZVColorTable::colorWithName(
                QLatin1StringView(kStyles[static_cast<std::size_t>(s)].color));
        });
        slot->attributes =
            ZVTextStyles::initializeCacheWithProc<platform::TextAttributes>(&makeAttributes);
    }
    return *slot;
}

}  // namespace

const platform::FontDescription& ZVTextStyles::fontForStyle(int style) {
    // A style out of range returns style 0's entry. The reference stays valid only until the next
    // reset of shared state.
    return caches().fonts[static_cast<std::size_t>(clampStyle(style))];
}

const platform::Color& ZVTextStyles::colorForStyle(int style) {
    return caches().colors[static_cast<std::size_t>(clampStyle(style))];
}

const platform::TextAttributes& ZVTextStyles::attributesForStyle(int style) {
    return caches().attributes[static_cast<std::size_t>(clampStyle(style))];
}

void ZVTextStyles::styleLabel(platform::Label& label, int style) {
    label.setFont(fontForStyle(style));
    label.setTextColor(platform::resolveColor(colorForStyle(style)));
}

double ZVTextStyles::lineHeightForStyle(int style) {
    return fontForStyle(style).pointSize + kLineHeightExtra;
}

QFont ZVTextStyles::qfontForStyle(int style) {
    return platform::resolveFont(fontForStyle(style));
}

QString ZVTextStyles::fontNameForStyle(int family) {
    // Families outside kRegular..kHeavy get an empty name.
    if (family < kRegular || family > kHeavy) {
        return {};
    }
    return QLatin1StringView(kFamilyNames[static_cast<std::size_t>(family)]);
}

double ZVTextStyles::fontSize(int sizeClass) {
    // Size classes outside the table give 0, which leaves only the preferred-size offset.
    if (sizeClass < 1 || sizeClass >= static_cast<int>(kSizeClasses.size())) {
        return 0;
    }
    return kSizeClasses[static_cast<std::size_t>(sizeClass)];
}

platform::FontDescription ZVTextStyles::fontForTextStyle(int family, int sizeClass) {
    platform::FontDescription font;
    font.family = fontNameForStyle(family);
    // Every style moves by the distance between the user's preferred body size and the default.
    // Example: a preference 2 points above default turns size class 1 (16) into 18 points and size
    // class 6 (11) into 13.
    font.pointSize = platform::FontTable::preferredBodySize() -
                     platform::FontTable::kDefaultBodySize + fontSize(sizeClass);
    return font;
}

int ZVTextStyles::identifyFont(const platform::FontDescription& font) {
    // Matches by family name alone, trying each recognised family in turn. Names that match none
    // of them, including the heavy face, give kUnknownFamily.
    for (int family = kRegular; family <= kLastIdentifiedFamily; ++family) {
        if (font.family == fontNameForStyle(family)) {
            return family;
        }
    }
    return kUnknownFamily;
}

platform::FontDescription ZVTextStyles::setBold(const platform::FontDescription& font) {
    return setAttributes(font, true, false);
}

platform::FontDescription ZVTextStyles::setItalic(const platform::FontDescription& font) {
    return setAttributes(font, false, true);
}

platform::FontDescription ZVTextStyles::setAttributes(const platform::FontDescription& font,
                                                      bool bold, bool italic) {
    const int family = identifyFont(font);
    if (family == kUnknownFamily) {
        return font;
    }
    // A face that is already bold or italic keeps that trait, so setBold on an italic font gives
    // bold italic, and setItalic on a bold font does the same.
    italic = italic || family == kItalic || family == kBoldItalic;
    bold = bold || family == kBold || family == kBoldItalic;
    const int result = bold && italic ? kBoldItalic : bold ? kBold : italic ? kItalic : kRegular;
    // The face is rebuilt at size class 1, whatever point size the input had.
    return fontForTextStyle(result, 1);
}
