#pragma once

#include "MessageFlow/rows/accessories/ZVMessageAccessoryView.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Message;
namespace platform {
class Button;
class Label;
}  // namespace platform

// The strip under the user's last message when its sending failed, or under a message whose edit
// failed: "Sending failed" (with the edit's reason) with RESEND and DELETE, on orange, pointing up
// at the message's avatar when the rows show avatars. The text is shown whole: on the buttons'
// line while it fits there, otherwise over as many lines as it needs above them, the strip
// growing with it.
class ZVMessageResendControlsView : public ZVMessageAccessoryView {
public:
    // The strip's height with its text on the buttons' line.
    static constexpr qreal kHeight = 48;
    static inline const QString kFailedText = QStringLiteral("Sending failed");
    static inline const QString kResendTitle = QStringLiteral("RESEND");
    static inline const QString kDeleteTitle = QStringLiteral("DELETE");
    static inline const QString kSeparatorText = QStringLiteral("|");
    static inline const QString kButtonColorName = QStringLiteral("alertButton");
    static constexpr int kLabelStyle = 19;
    static constexpr int kSeparatorStyle = 11;
    static constexpr qreal kSeparatorAlpha = 0.5;
    // The arrow's strip at the top, left uncoloured.
    static constexpr qreal kArrowStrip = 5;
    static constexpr qreal kArrowWidth = 10;
    static constexpr qreal kSideInset = 13;
    static constexpr qreal kVerticalInset = 10;
    static constexpr int kRowFlags = 17;
    // Between a text that wraps and the buttons' line below it.
    static constexpr qreal kWrappedGap = 2;

    explicit ZVMessageResendControlsView(std::weak_ptr<ZVMessageCell> cell);
    ~ZVMessageResendControlsView() override;

    // "Sending failed", with the reason of the message's failed edit.
    static QString textForMessage(const Message* message);
    // The strip's height under `message` in a row `width` wide: kHeight, or more for a text that
    // wraps. Asked for every row measured, so kept per text and width.
    static qreal heightForMessage(const Message* message, qreal width);
    static qreal heightForText(const QString& text, qreal width);
    const std::shared_ptr<platform::Label>& label() const { return label_; }
    const std::shared_ptr<platform::Button>& resendButton() const { return resendButton_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<platform::Label>& separator() const { return separator_; }
    // Where the arrow points (in the view), none when the rows show no avatars.
    std::optional<QRectF> arrowRect() const;

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    // The bounds less the arrow's strip and the insets, for a strip `width` wide and as high as
    // `height`.
    static QRectF contentArea(qreal width, qreal height);
    // Lays the text and the buttons out on one line in `area`.
    void layOutOneLine(const QRectF& area);
    // Whether the label's text, laid out on one line, shows whole.
    bool fitsOneLine() const;
    // Measures on a strip of its own, which no cell holds.
    static qreal measure(const QString& text, qreal width);

    std::shared_ptr<platform::Label> label_;
    std::shared_ptr<platform::Button> resendButton_;
    std::shared_ptr<platform::Button> deleteButton_;
    std::shared_ptr<platform::Label> separator_;
};
