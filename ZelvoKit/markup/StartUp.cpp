/*
 * Prepares the markup library once: the model is started first, then given the functions it uses
 * to write and read message XML.
 */
#include "ZelvoKit/markup/StartUp.h"

#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/markup/ZVMarkupSyntax.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "ZelvoKit/model/StartUp.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "platform/foundation/SharedState.h"

// Only the first call does anything; every later one returns at once. A shared-state reset also
// resets the shared markup syntax.
void ZVStartUpMarkup() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    ZVStartUpModel();
    platform::onResetSharedState([] { ZVMarkupSyntax::resetShared(); });
    // The model reads and writes message XML through these, not knowing this library.
    ZVMarkupServices::install({
        .xmlWithMessage =
            [](const QString& text, const std::optional<QStringList>& files) {
                return ZVMarkupEncoder::xmlWithMessage(text, files);
            },
        .plainTextWithMarkup = &ZVMessageStripper::extractPlainTextWithMarkup,
        .holdsTextWithMarkup = &ZVMessageStripper::holdsTextWithMarkup,
        .extractFiles = &ZVMessageStripper::extractFiles,
    });
}
