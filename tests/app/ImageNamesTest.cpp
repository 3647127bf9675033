#include "MessageEditor/ZVEmoticonPicker.h"
#include "MessageFlow/menus/ZVConversationPageMenu.h"
#include "app/inbox/menus/ZVSessionMenu.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "platform/ui/resources/Images.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/menus/ZVVerticalMenuItem.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folders of the program's own code (tests and tools ask for nothing a user sees).
const QStringList kCodeFolders = {u"app"_s,      u"MessageFlow"_s, u"MessageEditor"_s, u"files"_s,
                                  u"accounts"_s, u"toolkit"_s,     u"platform/ui"_s};

QString codeText() {
    QString text;
    for (const QString& folder : kCodeFolders) {
        QDirIterator it(zvtest::sourceDir() + u'/' + folder, {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
    }
    return text;
}

QSet<QString> captures(const QString& text, const QString& pattern, const QString& format) {
    QSet<QString> names;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext()) {
        names.insert(format.arg(it.next().captured(1)));
    }
    return names;
}

void addIconIds(const ZVVerticalMenu& menu, QSet<QString>& names) {
    for (const auto& item : menu.items()) {
        if (!item->iconId().isEmpty()) {
            names.insert(u"icon-%1"_s.arg(item->iconId()));
        }
    }
}

}  // namespace

// Every picture the screens ask for by name is among the resources: a missing one is 0 pt wide
// and shifts its row's title, or leaves a button blank. The names are read from the code itself:
// whole names written in it or handed to what draws a picture, the options of action menus (each
// shows "icon-action-<id>"), the icons of the vertical menus as built, the file-type icons of every
// extension group and the emoticon picker's pictures.
TEST(ImageNames, EveryPictureTheScreensAskForExists) {
    const QString code = codeText();
    ASSERT_FALSE(code.isEmpty()) << "no code found under " << zvtest::sourceDir().toStdString();

    QSet<QString> names = captures(
        code, uR"re("((?:icon|ic|illustration)-[a-z0-9-]*[a-z0-9]|password-manager-button)")re"_s,
        u"%1"_s);
    // Whole names handed to what asks for a picture, whatever they are called.
    names += captures(
        code,
        uR"re(\b(?:Images::named|pushIllustration|templateImageView|buttonWithImage|setButton)re"
        uR"re(|withImage)\((?:[^()"]*,\s*)?(?:u"|QStringLiteral\(")([^"%]*[a-z0-9])")re"_s,
        u"%1"_s);
    const QSet<QString> actions =
        captures(code, uR"re(addOption\(\s*u"([a-z]+)"_s)re"_s, u"icon-action-%1"_s) +
        captures(code, uR"re(k\w+Option = QStringLiteral\("([a-z]+)"\))re"_s, u"icon-action-%1"_s);
    // A sanity floor: the menus of conversations, messages, files and members.
    EXPECT_GE(actions.size(), 20);
    names += actions;

    const auto pageMenu = platform::View::make<ZVConversationPageMenu>();
    addIconIds(*pageMenu, names);
    const auto sessionMenu = platform::View::make<ZVSessionMenu>();
    addIconIds(*sessionMenu, names);

    QStringList groups = ZVFileThumbnail::extensionMap().values();
    groups.append(u"other"_s);
    for (const QString& group : groups) {
        names.insert(u"file-"_s + group);
        names.insert(u"file-large-"_s + group);
    }
    for (const QString& emoticon : ZVEmoticonPicker::emoticons()) {
        names.insert(u"ic_e_"_s + emoticon);
    }

    QStringList missing;
    for (const QString& name : names) {
        if (platform::Images::named(name).isNull()) {
            missing.append(name);
        }
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u", "_s).toStdString();
    EXPECT_TRUE(names.contains(u"icon-sidebar-files"_s));
    EXPECT_TRUE(names.contains(u"illustration-onboarding-mountain"_s));
}
