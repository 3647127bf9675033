/*
 * Builds a message body of rich text with the message's file views and link cards stacked beneath
 * it, and measures that same body without a view. heightForMessage() adds the display model's
 * formatted text height to filesHeight(), which caches its result in the model under a digest from
 * filesForm(). setMessage() rebuilds every file view from fileSlots(), and layoutWithRect() then
 * places them from the bottom up, leaving the rest of the rectangle to the text. As the text's
 * delegate, the view turns "toggle-quote:" links into quote toggles and checkbox ticks into task
 * tag changes.
 */
#include "MessageFlow/views/ZVBaseMessageView.h"

#include "MessageFlow/views/ZVMessageViewCell.h"
#include "MessageFlow/views/ZVMessageViewCells.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "toolkit/style/AttributedStringUtils.h"
#include "toolkit/style/Geometry.h"

#include <QtCore/QHashFunctions>

#include <algorithm>

ZVBaseMessageView::ZVBaseMessageView(std::weak_ptr<ZVMessageViewCell> cell)
    : ZVMessageView(std::move(cell)), text_(std::make_shared<ZVRichText>()) {
    text_->setTruncationMode(kTruncationMode);
    addSubview(text_);
}

ZVBaseMessageView::~ZVBaseMessageView() = default;

std::shared_ptr<const platform::AttributedString> ZVBaseMessageView::textForMessage(
    ZVRichMessageRepresentation& model) {
    // A collapsed search hit shows only the neighbourhood of its highlight, cut to
    // kMatchFragmentLength (50) characters; an expanded one, or one showing no match, gets the
    // model's own shared text object.
    if (model.isShowingMatch() && !model.expanded()) {
        return std::make_shared<const platform::AttributedString>(
            extractHighlightedFragmentFitInLength(model.attributedText(), kMatchFragmentLength));
    }
    return model.sharedAttributedText();
}

int ZVBaseMessageView::fileViewKindForMessage(const Message& message,
                                              ZVRichMessageRepresentation& model,
                                              bool showPreviews) {
    // Only consumed, expandable, collapsed messages are reduced: a cut text drops the files
    // entirely, an uncut one shows them as tiny rows. Unconsumed messages keep full file views
    // even while collapsed.
    if (!message.isUnconsumed() && model.expandable() && !model.expanded()) {
        return model.textIsTruncated() ? ZVFileView::kNoFiles : ZVFileView::kTinyRows;
    }
    return showPreviews ? ZVFileView::kMessageWithPreviews : ZVFileView::kMessageWithoutPreviews;
}

std::vector<ZVBaseMessageView::FileSlot> ZVBaseMessageView::fileSlots(
    ZVRichMessageRepresentation& model, int kind, int expandState) {
    std::vector<FileSlot> entries;
    // kNoFiles skips only the files; whether link cards follow depends on the expand state alone.
    if (kind != ZVFileView::kNoFiles) {
        // An absent file list counts as empty, and null entries are skipped, so every slot holds a
        // non-null file.
        for (const auto& file : model.files().value_or(ZVMessageRepresentation::Files())) {
            if (file) {
                entries.push_back({file, kind});
            }
        }
    }
    // Link cards appear when the message is not expandable or is expanded, always in the previews
    // form whatever `kind` is.
    if (expandState != kCollapsed) {
        for (const auto& preview : model.urlPreviews()) {
            if (preview) {
                entries.push_back({preview, ZVFileView::kMessageWithPreviews});
            }
        }
    }
    return entries;
}

std::size_t ZVBaseMessageView::visibleFileCount(std::size_t count, int expandState) {
    // For example, five slots on a collapsed message give three placed views; the other two still
    // get views, which layoutWithRect() hides.
    if (expandState == kCollapsed) {
        return std::min<std::size_t>(count, kCollapsedFileLimit);
    }
    return count;
}

std::size_t ZVBaseMessageView::filesForm(const std::vector<FileSlot>& entries, std::size_t visible,
                                         qreal width) {
    // Seeding with the placed count makes two placed entries differ from three even when the first
    // two match. Each placed entry then adds its view class, preview size and the narrower of the
    // row width and its own width; entries past `visible` add nothing.
    std::size_t form = qHash(visible);
    for (std::size_t i = 0; i < visible; ++i) {
        const File* file = entries[i].file.get();
        const ZVFileView::ViewClass viewClass =
            ZVFileView::identifyViewClass(file, entries[i].kind);
        const QSizeF preview = file->previewSize();
        // A picture or card with less room than its own width is made to fit it.
        form = qHashMulti(form, int(viewClass), preview.width(), preview.height(),
                          std::min(width, ZVFileView::widthForFile(file, entries[i].kind)));
        // A link card's height follows its texts and whether it has a picture.
        if (viewClass == ZVFileView::ViewClass::UrlPreview) {
            // Besides the shared fields, a link card adds whether its picture address is null, and
            // its title and description.
            form = qHashMulti(form, file->previewUrl().isNull(), file->urlTitle(),
                              file->urlDescription());
        }
    }
    return form;
}

qreal ZVBaseMessageView::filesHeight(ZVRichMessageRepresentation& model, int kind, int expandState,
                                     qreal width) {
    const std::vector<FileSlot> entries = fileSlots(model, kind, expandState);
    const std::size_t visible = visibleFileCount(entries.size(), expandState);
    const std::size_t form = filesForm(entries, visible, width);
    // A height kept for this kind, expand state and form is returned without measuring any file.
    if (const auto known = model.filesHeight(kind, expandState, form)) {
        return *known;
    }
    qreal height = 0;
    for (std::size_t i = 0; i < visible; ++i) {
        const File* file = entries[i].file.get();
        height += ZVFileView::heightForFile(file, entries[i].kind, width);
        // The spacing between two neighbours depends on the classes of both, so it is added
        // between pairs only, never after the last.
        if (i + 1 < visible) {
            height += ZVFileView::requiredSpacingWithViewClass(
                ZVFileView::identifyViewClass(file, entries[i].kind),
                ZVFileView::identifyViewClass(entries[i + 1].file.get(), entries[i + 1].kind));
        }
    }
    // For example, placed heights 40 and 60 with a spacing of 8 under a non-empty text give 40 + 8
    // + 60 + 5 = 113, which is then kept in the model.
    if (visible > 0 && !model.attributedText().isEmpty()) {
        height += kTextFilesGap;
    }
    model.setFilesHeight(height, kind, expandState, form);
    return height;
}

qreal ZVBaseMessageView::heightForMessage(const std::shared_ptr<Message>& message, qreal width,
                                          const ZVMessageViewCells& cells) {
    // A null message, or one without a display model, measures 0.
    const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
    if (!model) {
        return 0;
    }
    // Measuring first settles whether the message can expand, which the rest depends on.
    qreal height = model->formattedHeightForWidth(width);
    // The kind is chosen only after the measuring above, because it reads whether the text is
    // expandable and truncated.
    const int kind = fileViewKindForMessage(*message, *model, cells.showFilePreviews());
    // The expand state comes from the display model, not from a view, so the height can be
    // computed before any cell exists.
    return height + filesHeight(*model, kind, expandStateOf(*model), width);
}

void ZVBaseMessageView::removeFileViews() {
    // The three vectors are cleared together; layout indexes them in parallel.
    for (const auto& view : fileViews_) {
        view->removeFromSuperview();
    }
    fileViews_.clear();
    fileViewClasses_.clear();
    fileViewWidths_.clear();
}

void ZVBaseMessageView::setMessage(const std::shared_ptr<Message>& message) {
    // The text calls back through this view; it must be a shared object by now.
    text_->setDelegate(std::shared_ptr<ZVRichTextDelegate>(shared_from_this(), this));
    ZVMessageView::setMessage(message);
    // Old file views are dropped before the early return, so a null message or model leaves no
    // files behind.
    removeFileViews();
    const auto shown = model();
    if (!message || !shown) {
        return;
    }
    text_->setSharedAttributedText(textForMessage(*shown));
    const int kind = fileViewKindForMessage(*message, *shown, showFilePreviews());
    // Views are made for every slot, including those past the collapsed limit. A slot whose view
    // cannot be made pushes nothing, which keeps the class and width vectors aligned with the
    // views.
    for (const FileSlot& slot : fileSlots(*shown, kind, expandState())) {
        if (auto view = ZVFileView::viewForFile(slot.file, slot.kind)) {
            fileViews_.push_back(std::move(view));
            fileViewClasses_.push_back(ZVFileView::identifyViewClass(slot.file.get(), slot.kind));
            // The width a view is created with is its own width; layout never makes it wider than
            // this.
            fileViewWidths_.push_back(fileViews_.back()->frame().width());
        }
    }
    // Each view comes showing its file's present state (made for it, or refreshed on its way
    // out of the cache): refreshing it again would look its pictures up a second time.
    for (const auto& view : fileViews_) {
        view->setBackgroundColor(backgroundColor());
        addSubview(view);
        view->setHidden(false);
    }
    setNeedsLayout();
}

void ZVBaseMessageView::setBackgroundColor(const QColor& color) {
    // Calls the platform view's setter directly, then passes the colour on to the text and each
    // file view.
    View::setBackgroundColor(color);
    text_->setBackgroundColor(color);
    for (const auto& view : fileViews_) {
        view->setBackgroundColor(color);
    }
}

// Stacks from the bottom: the last view sits lowest and each placed view takes its height off the
// bottom of `rest`. `below` holds the class of the view placed under the current one, for the
// spacing between them.
QRectF ZVBaseMessageView::layoutWithRect(const QRectF& rect) {
    QRectF rest = rect;
    const std::size_t count = fileViews_.size();
    const std::size_t visible = visibleFileCount(count, expandState());
    std::optional<ZVFileView::ViewClass> below;
    // Counts down from count − 1 to 0 and does nothing when there are no views.
    for (std::size_t i = count; i-- > 0;) {
        ZVFileView& view = *fileViews_[i];
        if (i >= visible) {
            view.setHidden(true);
            continue;
        }
        if (below) {
            CGRectExtractBottom(
                rest, ZVFileView::requiredSpacingWithViewClass(fileViewClasses_[i], *below));
        }
        // Narrower than its own width where the row is: a picture is shown smaller, a link card
        // wraps its texts again.
        const qreal width = std::min(fileViewWidths_[i], std::max<qreal>(0, rest.width()));
        const qreal height = view.heightForWidth(width);
        // A view taller than the room left is hidden, but its frame is still set and its height
        // still taken off `rest`.
        view.setHidden(rest.height() < height);
        view.setFrame(QRectF(CGRectExtractBottom(rest, height).topLeft(), QSizeF(width, height)));
        // Marks the topmost placed view when some are held back: five views on a collapsed message
        // mark index 2.
        view.setTruncated(visible < count && i == visible - 1);
        below = fileViewClasses_[i];
    }
    const bool textEmpty = text_->isEmpty();
    if (count > 0 && !textEmpty) {
        CGRectExtractBottom(rest, kTextFilesGap);
    }
    // An empty text is hidden only when there are file views; with none it stays shown.
    text_->setHidden(textEmpty && count > 0);
    // The returned rectangle excludes the overhang that the text's frame is given.
    text_->setFrame(rest.adjusted(0, 0, 0, kTextOverhang));
    return rest;
}

std::shared_ptr<ZVFileView> ZVBaseMessageView::highlightedFile() const {
    // Returns the first highlighted view in stacking order.
    for (const auto& view : fileViews_) {
        if (view->highlighted()) {
            return view;
        }
    }
    return nullptr;
}

std::optional<int> ZVBaseMessageView::quoteIndexOfUrl(const QString& url) {
    if (!url.startsWith(kToggleQuotePrefix)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(url).mid(kToggleQuotePrefix.size());
    // Digits only: toInt() would take a sign, spaces or an overflowing number.
    if (digits.isEmpty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    const int index = digits.toInt();
    // Two digits can still exceed the model's last quote index; such numbers give none too.
    if (index > ZVRichMessageRepresentation::kLastQuoteIndex) {
        return std::nullopt;
    }
    return index;
}

bool ZVBaseMessageView::shouldOpenURL(const QString& url) {
    // Links without the prefix are left to the text to open.
    if (!url.startsWith(kToggleQuotePrefix)) {
        return true;
    }
    // A malformed quote link toggles nothing, and is still no address to open.
    if (const auto index = quoteIndexOfUrl(url)) {
        // Toggling a quote changes the text's height, so the cell is asked to measure its row
        // again, without animation.
        if (const auto shown = model()) {
            shown->toggleQuote(*index);
            if (const auto holder = cell()) {
                holder->notifyCellHeightChangeAnimated(false);
            }
        }
    }
    // Every link with the prefix returns false, whether it was well formed or not.
    return false;
}

void ZVBaseMessageView::checkboxToggled(bool /*checked*/) {
    // The checkbox state is ignored; the message's own completion decides the flip.
    toggleDone();
}

void ZVBaseMessageView::toggleDone() {
    const auto task = message();
    if (!task) {
        return;
    }
    // Which tag pair goes to setTags() depends on whether the task is completed now; setMessage()
    // then rebuilds the text and files from the updated message.
    if (task->isCompletedTask()) {
        task->setTags({Message::TagTodo}, {Message::TagDone});
    } else {
        task->setTags({Message::TagDone}, {Message::TagTodo});
    }
    setMessage(task);
}

void ZVBaseMessageView::layoutTextOnly(const QRectF& rect) {
    // Every file view is hidden, including those layoutWithRect() would place, and the text gets
    // all of `rect` plus the overhang.
    for (const auto& view : fileViews_) {
        view->setHidden(true);
    }
    text_->setHidden(false);
    text_->setFrame(rect.adjusted(0, 0, 0, kTextOverhang));
}
