/*
 * Opens encoded bytes with a QImageReader over an in-memory buffer and hands out images by index.
 * It reads forward and rewinds when asked for an earlier image. For a GIF, a block walker runs
 * over the bytes once at creation and records the graphic control delay before each complete
 * image. That list sets the image count and feeds gifPropertiesAtIndex, while other formats take
 * their count from the reader, at least 1.
 */
#include "ZelvoKit/support/media/ImageSource.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>

namespace {

constexpr int kGifHeaderSize = 6;
constexpr int kGifScreenDescriptorSize = 7;
constexpr int kGifImageDescriptorSize = 9;
constexpr uchar kGifExtension = 0x21;
constexpr uchar kGifImage = 0x2c;
constexpr uchar kGifGraphicControl = 0xf9;
constexpr uchar kGifHasColourTable = 0x80;
constexpr double kCentisecondsPerSecond = 100.0;

bool isGif(const QByteArray& data) {
    return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

// Walks the blocks of a GIF and lists, for every complete image, the delay of the control block
// before it. Stops quietly at the first malformed or truncated block.
class GifBlockWalker {
public:
    explicit GifBlockWalker(const QByteArray& data) : data_(data) {}

    std::vector<std::optional<int>> delays() {
        std::vector<std::optional<int>> result;
        // The walk starts past the 6-byte signature, where the screen descriptor follows with its
        // flags in the fifth byte.
        pos_ = kGifHeaderSize;
        if (!has(kGifScreenDescriptorSize))
            return result;
        const uchar screenFlags = byteAt(pos_ + 4);
        pos_ += kGifScreenDescriptorSize;
        if (!skipColourTable(screenFlags))
            return result;

        std::optional<int> pendingDelay;
        while (has(1)) {
            const uchar introducer = byteAt(pos_++);
            if (introducer == kGifExtension) {
                if (!has(1))
                    break;
                const uchar label = byteAt(pos_++);
                // pos_ is the block's size byte (at least 4), followed by a flags byte and then
                // the delay, low byte first: bytes 10 and 1 give 266.
                if (label == kGifGraphicControl && has(5) && byteAt(pos_) >= 4)
                    pendingDelay = byteAt(pos_ + 2) | (byteAt(pos_ + 3) << 8);
                // The control block's own data and its terminator are skipped as sub-blocks too.
                if (!skipSubBlocks())
                    break;
            } else if (introducer == kGifImage) {
                if (!has(kGifImageDescriptorSize))
                    break;
                const uchar imageFlags = byteAt(pos_ + 8);
                pos_ += kGifImageDescriptorSize;
                // The colour table, then the code size byte before the data.
                if (!skipColourTable(imageFlags) || !has(1))
                    break;
                ++pos_;
                if (!skipSubBlocks())
                    break;
                // An image counts only when its data ends in a zero terminator, and a control
                // block's delay belongs only to the next image.
                result.push_back(pendingDelay);
                pendingDelay.reset();
            } else {
                // The trailer (0x3b) ends the images; anything else is not GIF.
                break;
            }
        }
        return result;
    }

private:
    bool has(qsizetype bytes) const { return pos_ + bytes <= data_.size(); }
    uchar byteAt(qsizetype at) const { return uchar(data_[at]); }

    bool skipColourTable(uchar flags) {
        if (flags & kGifHasColourTable)
            pos_ += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
        return pos_ <= data_.size();
    }

    bool skipSubBlocks() {
        while (has(1)) {
            const int length = byteAt(pos_++);
            if (length == 0)
                return true;
            // pos_ may pass the end here; has(1) then fails, and the walk reports truncation.
            pos_ += length;
        }
        return false;
    }

    const QByteArray& data_;
    qsizetype pos_ = 0;
};

}  // namespace

ImageSource::ImageSource(QByteArray data) : data_(std::move(data)) {}

ImageSource::~ImageSource() = default;

std::unique_ptr<ImageSource> ImageSource::createWithData(const QByteArray& data) {
    std::unique_ptr<ImageSource> source(new ImageSource(data));
    source->rewind();
    // Data that no reader recognises yields no source.
    if (!source->reader_->canRead())
        return nullptr;
    source->isGif_ = isGif(source->data_);
    if (source->isGif_) {
        source->gifDelays_ = GifBlockWalker(source->data_).delays();
        // The count comes from the walker, not the reader. It is 0 for a GIF whose first image is
        // truncated, which yields null below.
        source->count_ = int(source->gifDelays_.size());
    } else {
        // The count is at least 1, whatever the reader reports.
        source->count_ = std::max(source->reader_->imageCount(), 1);
    }
    if (source->count_ == 0)
        return nullptr;
    return source;
}

std::unique_ptr<ImageSource> ImageSource::createWithURL(const QUrl& url) {
    if (!url.isLocalFile())
        return nullptr;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return createWithData(file.readAll());
}

void ImageSource::rewind() {
    // The reader goes before the buffer it reads from.
    reader_.reset();
    buffer_ = std::make_unique<QBuffer>(&data_);
    buffer_->open(QIODevice::ReadOnly);
    reader_ = std::make_unique<QImageReader>(buffer_.get());
    // Pictures come out as stored, without applying the orientation the file states.
    reader_->setAutoTransform(false);
    nextIndex_ = 0;
}

QImage ImageSource::imageAtIndex(int index) {
    if (index < 0 || index >= count_)
        return {};
    // The reader only moves forward, so an earlier index starts again from image 0. Example: with
    // nextIndex_ at 3, index 5 reads images 3, 4 and 5, while index 2 rewinds and reads 0, 1 and
    // 2.
    if (index < nextIndex_)
        rewind();
    QImage image;
    while (nextIndex_ <= index) {
        image = reader_->read();
        ++nextIndex_;
        if (image.isNull()) {
            // The reader cannot go on past a frame it failed on.
            nextIndex_ = count_;
            return {};
        }
    }
    return image;
}

std::optional<ImageSource::GifProperties> ImageSource::gifPropertiesAtIndex(int index) const {
    if (!isGif_ || index < 0 || index >= count_ || !gifDelays_[index])
        return std::nullopt;
    // Both fields get the same value, so 7 centiseconds become 0.07 s. A stated 0 gives 0.0, which
    // delayCentiseconds treats as no delay.
    const double seconds = *gifDelays_[index] / kCentisecondsPerSecond;
    return GifProperties{seconds, seconds};
}
