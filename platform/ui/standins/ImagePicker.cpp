/*
 * Backs the image picker with folders on disk. The camera's picture is the newest readable picture
 * in a camera folder (a subfolder for the front device), and the library is the shared photo
 * library. A process-wide slot holds an optional factory and camera folder that create and
 * cameraDirectory read. Presented full screen from the topmost controller, the picker reloads its
 * items each time it appears; pickItem, takePicture and cancel act only while it shows.
 */
#include "platform/ui/standins/ImagePicker.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/SharedSlot.h"
#include "platform/ui/standins/GridImagePicker.h"
#include "platform/ui/standins/TopmostController.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include <algorithm>

namespace platform {

const QString PickedMedia::kImageType = QStringLiteral("public.image");
const QString PickedMedia::kMovieType = QStringLiteral("public.movie");

namespace {

const QString kCameraFolder = QStringLiteral("Media/Camera");
const QString kFrontFolder = QStringLiteral("Front");

struct CameraSettings {
    QString directory;
};

// The newest picture straight inside `folder`; empty when there is none.
QString newestPicture(const QString& folder) {
    // Sorted by modification time, newest first, so the first readable image wins; a folder that
    // does not exist lists nothing and gives an empty string.
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo& file : files) {
        // A file counts as a picture only when the image reader can tell its format; other files
        // are skipped.
        if (!QImageReader::imageFormat(file.filePath()).isEmpty()) {
            return file.filePath();
        }
    }
    return {};
}

// The orientation a camera records (1 to 8) for each of the reader's transformations, by their
// numbers.
constexpr int kExifOrientation[] = {1, 2, 4, 3, 6, 7, 5, 8};

QString cameraFolder(ImagePickerCameraDevice device) {
    const QString base = ImagePicker::cameraDirectory();
    return device == ImagePickerCameraDevice::Front ? QDir(base).filePath(kFrontFolder) : base;
}

}  // namespace

std::shared_ptr<ImagePicker> ImagePicker::create() {
    const Factory& factory = sharedSlot<Factory>();
    // An empty slot falls back to the grid picker; a factory set with setFactory replaces it for
    // every later call.
    return factory ? factory() : std::make_shared<GridImagePicker>();
}

void ImagePicker::setFactory(Factory factory) {
    sharedSlot<Factory>() = std::move(factory);
}

QString ImagePicker::cameraDirectory() {
    const QString& set = sharedSlot<CameraSettings>().directory;
    // A null path means none was set; an empty but non-null path given to setCameraDirectory is
    // kept as it is.
    return set.isNull() ? QDir(Paths::root()).filePath(kCameraFolder) : set;
}

void ImagePicker::setCameraDirectory(const QString& path) {
    sharedSlot<CameraSettings>().directory = path;
}

QString ImagePicker::cameraPicture(ImagePickerCameraDevice device) {
    return newestPicture(cameraFolder(device));
}

bool ImagePicker::isCameraDeviceAvailable(ImagePickerCameraDevice device) {
    // Checked on each call, so a device becomes available as soon as a picture is put in its
    // folder.
    return !cameraPicture(device).isEmpty();
}

bool ImagePicker::isSourceTypeAvailable(ImagePickerSourceType source) {
    if (source == ImagePickerSourceType::Camera) {
        return isCameraDeviceAvailable(ImagePickerCameraDevice::Rear) ||
               isCameraDeviceAvailable(ImagePickerCameraDevice::Front);
    }
    // A library not made yet is an empty one, as a device's always has one: its folder appears
    // with the first picture put there.
    return !PhotoLibrary::shared().directory().isEmpty();
}

QStringList ImagePicker::availableMediaTypes(ImagePickerSourceType source) {
    // An unavailable source offers no types; the camera offers stills only, the library movies
    // too.
    if (!isSourceTypeAvailable(source)) {
        return {};
    }
    if (source == ImagePickerSourceType::Camera) {
        return {PickedMedia::kImageType};
    }
    return {PickedMedia::kImageType, PickedMedia::kMovieType};
}

bool ImagePicker::present(View& from, bool animated, Completion shown) {
    Window* window = from.window();
    ViewController* presenter = window != nullptr ? topmostController(*window) : nullptr;
    // Fails without changing anything when the view is in no window, there is no controller to
    // present from, the picker already shows, or its source has nothing to offer.
    if (presenter == nullptr || isPresented() || !isSourceTypeAvailable(sourceType_)) {
        return false;
    }
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    return presenter->presentViewController(shared_from_this(), animated, std::move(shown));
}

void ImagePicker::dismiss(bool animated, Completion completion) {
    if (!isPresented()) {
        if (completion) {
            completion();
        }
        return;
    }
    dismissViewController(animated, std::move(completion));
}

void ImagePicker::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Cleared on each appearance so the list of an earlier showing is never picked from; a camera
    // source has no list to load.
    items_.clear();
    accessDenied_ = false;
    if (sourceType_ != ImagePickerSourceType::Camera) {
        loadItems();
    }
}

bool ImagePicker::accepts(const Asset& asset) const {
    return mediaTypes_.contains(asset.type() == AssetType::Video ? PickedMedia::kMovieType
                                                                 : PickedMedia::kImageType);
}

void ImagePicker::loadItems() {
    // Each load takes a new number; a result arriving after a newer load began, or after the
    // picker is gone, is dropped, so only the latest enumeration fills the list.
    const int load = ++load_;
    const std::weak_ptr<ImagePicker> weak =
        std::static_pointer_cast<ImagePicker>(shared_from_this());
    PhotoLibrary::shared().enumerateSavedPhotos(
        AssetsFilter::AllAssets,
        [weak, load](std::vector<AssetPtr> assets) {
            const auto self = weak.lock();
            if (!self || load != self->load_) {
                return;
            }
            std::erase_if(assets, [&](const AssetPtr& asset) { return !self->accepts(*asset); });
            std::reverse(assets.begin(), assets.end());
            self->items_ = std::move(assets);
            self->itemsDidLoad();
        },
        [weak, load](const PhotoLibraryError&) {
            const auto self = weak.lock();
            if (!self || load != self->load_) {
                return;
            }
            // A library error is taken as refused access: the list stays empty and itemsDidLoad
            // still runs so the view can show it.
            self->accessDenied_ = true;
            self->itemsDidLoad();
        });
}

bool ImagePicker::isShowing() const {
    const auto shown = viewIfLoaded();
    // Also counts a picker whose loaded view sits in a window without having been presented.
    return isPresented() || (shown && shown->window() != nullptr);
}

bool ImagePicker::pickItem(int index) {
    // Any index is refused while the list is empty, as before the load has answered.
    if (!isShowing() || index < 0 || index >= static_cast<int>(items_.size())) {
        return false;
    }
    const AssetPtr& asset = items_[index];
    PickedMedia media;
    media.referenceUrl = asset->url();
    // A movie is handed over by its reference URL only; an image also carries its full-resolution
    // picture.
    if (asset->type() == AssetType::Video) {
        media.mediaType = PickedMedia::kMovieType;
    } else {
        media.mediaType = PickedMedia::kImageType;
        media.originalImage = asset->defaultRepresentation()->fullResolutionImage();
        if (media.originalImage.isNull()) {
            // Gone or unreadable since the list was read: nothing to hand over.
            return false;
        }
    }
    // The pick counts as done even when there is no delegate to tell.
    if (const auto current = delegate()) {
        current->didFinishPicking(*this, media);
    }
    return true;
}

bool ImagePicker::takePicture() {
    if (!isShowing() || sourceType_ != ImagePickerSourceType::Camera) {
        return false;
    }
    // Read anew at each call, so the newest file in the device's folder at that moment is the one
    // taken.
    QImageReader reader(cameraPicture(cameraDevice_));
    // Handed over as the camera took it, turned by its orientation only in the metadata.
    reader.setAutoTransform(false);
    PickedMedia media;
    media.mediaType = PickedMedia::kImageType;
    media.originalImage = reader.read();
    if (media.originalImage.isNull()) {
        return false;
    }
    media.metadata.insert(QStringLiteral("Orientation"),
                          kExifOrientation[static_cast<int>(reader.transformation()) & 7]);
    if (const auto current = delegate()) {
        current->didFinishPicking(*this, media);
    }
    return true;
}

void ImagePicker::cancel() {
    if (!isShowing()) {
        return;
    }
    if (const auto current = delegate()) {
        current->didCancel(*this);
    }
}

}  // namespace platform
